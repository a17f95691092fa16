# Runs the program again on program.tlx, appending to the file named by $1.
exe=${DUOMARK_PROGRAM:?the program run_case.sh runs}
export FILE=$1
TELVAINIT=./program exec "$exe" < /dev/null > program_said.txt 2>&1
