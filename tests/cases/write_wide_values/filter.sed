# dates vary from run to run; the library directory between checkouts
s/[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]/DD-MM-YYYY/
s/[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9]   1PDB/DD-MON-YY   1PDB/
s|/[^ "]*/lib/|TELVALIB/|g
