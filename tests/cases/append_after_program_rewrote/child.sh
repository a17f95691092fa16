# Rewrites the file $1: "prog" runs the program again (child.tlx writes it
# anew with ">"), "cp" copies short.txt over it.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
if [ "$2" = cp ]; then cp short.txt "$1"; exit; fi
FILE=$1 TELVAINIT=./child exec "$exe" < /dev/null > /dev/null 2>&1
