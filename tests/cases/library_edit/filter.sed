# a coordinate of zero may come out with either sign; dates vary
s/-0\.0000/ 0.0000/g
s/-0\.000/ 0.000/g
s/[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9]   1PDB/DD-MON-YY   1PDB/
