# Runs the program again, writing the file named by $1 anew.
exe=${DUOMARK_PROGRAM:?the program run_case.sh runs}
export FILE=$1
TELVAINIT=./program exec "$exe" < /dev/null > program_said.txt 2>&1
