s|/[^ "]*/lib/standard|TELVALIB/standard|g
