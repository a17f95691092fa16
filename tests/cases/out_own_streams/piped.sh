# Runs the program on child.tlx with its standard output a pipe; what it
# prints goes to child.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
(TELVAINIT=./child exec "$exe" < /dev/null 2>&1) | grep -v '^[ _]*$' | grep -v '^DUOMARK\|^Combinatorial' > child.out
