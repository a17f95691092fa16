# the library directory differs between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
/^ >> \|^Score \|^ Scoring\|ERROR/!d
