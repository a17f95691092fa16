# Runs the program again, appending one line to the file named by $1.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
export FILE=$1
TELVAINIT=./child exec "$exe" < /dev/null > child_said.txt 2>&1
