# the library directory differs between checkouts
s|/[^ "]*/lib/lib/|TELVALIB/lib/|g
s|/[^ "]*/lib/|TELVALIB/|g
