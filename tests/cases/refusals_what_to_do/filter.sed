s#read lib .*/standard$#read lib LIB/standard#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
s/[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9]   1PDB/DD-MON-YY   1PDB/
