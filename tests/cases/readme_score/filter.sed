# keep the replies to the commands, the steps of the score command, the score
# parts and the score
s|/[^ "]*/lib/|TELVALIB/|g
/partAss/{n;b}
/ read, \|atoms selected\|expected peaks \|^ *>> \|^Score \|^ Scoring\|pep_s\|ERROR/!d
