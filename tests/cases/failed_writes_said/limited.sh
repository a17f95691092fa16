# Runs the program on child.tlx with a file-size limit of one block (512 or
# 1024 bytes); its screen output goes to child.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
echo "old session" > session.s
(ulimit -f 1; TELVAINIT=./child "$exe" < /dev/null 2>&1; echo "status $?") | grep -v '^ *writin\|^ *[0-9]*$' | grep -v '^[ _]*$' | grep -v '^DUOMARK\|^Combinatorial' > child.out
