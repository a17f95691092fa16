# Runs the program on child.tlx with a file-size limit of one block (512 or
# 1024 bytes); its screen output goes to child.out. The program is the one run_case.sh runs.
exe=${DUOMARK_PROGRAM:?the program run_case.sh runs}
echo "old session" > session.s
(ulimit -f 1; TELVAINIT=./child "$exe" < /dev/null 2>&1; echo "status $?") | grep -v '^ *writin\|^ *[0-9]*$' | grep -v '^[ _]*$' | grep -v '^DUOMARK\|^Combinatorial' > child.out
