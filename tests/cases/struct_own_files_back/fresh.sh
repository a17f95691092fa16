# A fresh session of the program run_case.sh runs, on fresh.tlx: what it
# prints (and what backcheck.py prints) goes to fresh.out.
TELVAINIT=./fresh "${DUOMARK_PROGRAM:?the program run_case.sh runs}" < /dev/null 2>&1 | sed 1,6d > fresh.out
