s|/[^ "]*/lib/standard|LIB/standard|
