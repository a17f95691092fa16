# the library directory differs between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
# the steps, the scores and the errors with the line each names
/ERROR/{
n
b
}
/^ >> \|^Score \|^ Scoring\|ERROR/!d
