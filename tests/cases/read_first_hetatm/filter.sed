# the library directory between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
