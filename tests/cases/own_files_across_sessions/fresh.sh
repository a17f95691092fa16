# A fresh session of the program run_case.sh runs, on fresh.tlx; then the
# check of what it wrote, into fresh.out.
TELVAINIT=./fresh "${DUOMARK_PROGRAM:?the program run_case.sh runs}" < /dev/null > fresh.log 2>&1
python3 acrosscheck.py mono dimer bridges frame rigid flexible ensemble long four > fresh.out 2>&1
