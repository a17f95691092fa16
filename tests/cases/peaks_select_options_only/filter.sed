# the library directory differs between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
