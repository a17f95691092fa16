s|/[^ "]*/lib/|TELVALIB/|g
