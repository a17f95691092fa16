# dates vary from run to run; the library directory between checkouts
s/[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]/DD-MM-YYYY/
s/[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9]   1PDB/DD-MON-YY   1PDB/
s|/[^ "]*/lib/|TELVALIB/|g
# a superimposed zero may come out with either sign
s/-0\.000/ 0.000/g
