# keep the steps of the score command, the score parts, the score and the file lines
s|/[^ "]*/lib/|TELVALIB/|g
/partAss/{n;b}
/^ >> \|^Score \|^ Scoring\|truth_s\|ERROR/!d
