# the date of the PDB header varies
s/[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9]   1PDB/DD-MON-YY   1PDB/
s#read lib .*/standard\.lib$#read lib LIB/standard.lib#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
