# keep the greeting, every "Score from" line, the first avgScore line, the j
# lines at the end of each generation, the result steps and the score of the
# score command; the lines of the written files pass whole
/^[ 0-9]\{4\}[0-9] [ 0-9.-]\{2\}[0-9]\.[0-9]\{3\}$/b
/^[ 0-9][0-9]\.[05] [ 0-9.-]\{2\}[0-9]\.[0-9]\{3\}$/b
/^[ 0-9]\{5\}[0-9]  [ 0-9]\{5\}[0-9]$/b
/^[ 0-9]\{5\}[0-9] [ 0-9.]\{7\} [ 0-9.]\{6\} .\{4\}  [ 0-9]\{4\}$/b
/^run7 /b
/^ Automated assignment/b
/^ Score from /b
/^avgScore /{x;/^first$/{x;d};s/.*/first/;x;b}
/^j  *[0-9]*[05]1 i /b
/^ >> Start write\|^ >> Start add score\|\*\*\* WARNING\|ERROR/b
/^ Scoring\.\.\./b
/^ >> Start score assignment/,/^ >> End score assignment/{/^Score /b}
d
