# Runs childadd.tlx for pass $1 (this program again, its output dropped).
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
PASS=$1 TELVAINIT=./childadd exec "$exe" < /dev/null > /dev/null 2>&1
