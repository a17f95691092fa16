# Runs the program on child.tlx beside a named pipe ff; its errors, last
# line and exit status go to child.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
rm -f ff
mkfifo ff
(TELVAINIT=./child "$exe" < /dev/null 2>&1; echo "status $?") | grep 'ERROR\|last line\|^status' > child.out
rm -f ff
