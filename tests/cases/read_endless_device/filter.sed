s#read lib .*/standard.lib$#read lib LIB/standard.lib#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
# a line of endless input shown up to its first bytes
s#^\(           \)\(.\{12\}\).*#\1\2...#
