s#read lib .*/standard.lib$#read lib LIB/standard.lib#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
