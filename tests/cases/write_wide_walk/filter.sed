# the library directory differs between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
s/TELVA 1\.1, [0-9-]*/TELVA 1.1, DATE/
