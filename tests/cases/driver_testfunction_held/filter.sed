# keep the greeting, the result lines, errors and the lines of the written files
/^ Automated assignment/b
/^[ 0-9]\{5\}[0-9] [ 0-9.]\{7\} [ 0-9.]\{6\} .\{4\}  [ 0-9]\{4\}$/b
/^[ 0-9]\{5\}[0-9]  [ 0-9]\{5\}[0-9]$/b
/^[a-z]* *[0-9]*\.[0-9]\{3\}$/b
/ERROR\|^written/b
/^  - run: testfunction/b
d
