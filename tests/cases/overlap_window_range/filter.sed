# full-precision values of tests 1 and 2 to 12 decimals (the last digits
# depend on the mathematical library)
s/^ \(0\.[0-9]\{12\}\)[0-9]* / \1 /
# the library directory differs between checkouts
s|/[^ "]*/lib/|TELVALIB/|g
