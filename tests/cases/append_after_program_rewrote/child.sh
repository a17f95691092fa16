# Rewrites the file $1: "prog" runs the program again (child.tlx writes it
# anew with ">"), "cp" copies short.txt over it; "add" runs the program to
# append two lines to it (childadd.tlx).
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
if [ "$2" = cp ]; then cp short.txt "$1"; exit; fi
macro=child
[ "$2" = add ] && macro=childadd
FILE=$1 TELVAINIT=./$macro exec "$exe" < /dev/null > /dev/null 2>&1
