# Runs the program again, appending one line to the file named by $1.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
export FILE=$1
TELVAINIT=./program exec "$exe" < /dev/null > program_said.txt 2>&1
