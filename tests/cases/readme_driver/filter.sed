s#read .*/standard.lib$#read LIB/standard.lib#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
