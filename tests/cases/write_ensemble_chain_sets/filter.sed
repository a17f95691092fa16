# the library directory differs between checkouts; the date of a written file
s|/[^ "]*/lib/|TELVALIB/|g
s/[0-9][0-9]-[A-Z][A-Z][A-Z]-[0-9][0-9]   1PDB/DD-MON-YY   1PDB/
s/^TELVA 1.1, [0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]$/TELVA 1.1, DD-MM-YYYY/
