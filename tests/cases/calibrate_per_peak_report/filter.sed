s|/[^ ]*/lib/standard.lib|LIB/standard.lib|
