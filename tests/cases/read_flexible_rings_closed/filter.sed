s#read lib .*/standard$#read lib LIB/standard#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
s/-0\.0000/ 0.0000/g
