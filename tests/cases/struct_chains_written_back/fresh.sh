# A fresh session of the program the case runner runs, on fresh.tlx: what it
# prints (and what chainsup.py prints) goes to fresh.out.
TELVAINIT=./fresh "${DUOMARK_PROGRAM:?the program the case runner runs}" < /dev/null 2>&1 | sed 1,6d > fresh.out
