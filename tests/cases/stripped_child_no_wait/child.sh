# Runs the program again with a stripped environment (env -i: the variable
# that names its caller's files is gone) appending to the file $1; what it
# says goes to said_$1. timeout ends a child that would wait.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
timeout 20 env -i TELVALIB="$TELVALIB" FILE="$1" TELVAINIT=./child "$exe" < /dev/null > "said_$1" 2>&1
echo "child for $1: status $?" >> status.txt
