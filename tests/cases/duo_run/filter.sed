/cannot be calculated at the start of a chain/d
s#read lib .*/standard$#read lib LIB/standard#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
s#^ Time:(hms) .*# Time:(hms) HH MM SS#
s#^ iterations so far\( *[0-9]*\) Time:(hms) *[0-9]* *[0-9]* *[0-9]*# iterations so far\1 Time:(hms) HH MM SS#
