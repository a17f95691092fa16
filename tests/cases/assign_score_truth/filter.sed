# keep the steps of the score command, the score parts, the score and the file lines
s|/[^ "]*/lib/|TELVALIB/|g
/partAss/{n;b}
# lines of the score file
/^ *[0-9]\+ [A-Z][A-Z0-9 ]\{3\}  /b
/^ >> \|^Score \|^ Scoring\|truth_s\|ERROR/!d
