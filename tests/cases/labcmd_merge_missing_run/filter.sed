s#read lib .*/standard$#read lib LIB/standard#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
s#^ Time:(hms) \+[0-9]\{1,2\} \+[0-9]\{1,2\} \+[0-9]\{1,2\}$# Time:(hms) HH MM SS#
s#^\( iterations so far \+[0-9]\+\) Time:(hms) \+[0-9]\{1,2\} \+[0-9]\{1,2\} \+[0-9]\{1,2\} #\1 Time:(hms) HH MM SS #
