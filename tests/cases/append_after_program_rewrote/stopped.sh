# The caller appending to s.txt while cp rewrites it is stopped by SIGTERM
# after its next line; its status is shown.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
TELVAINIT=./stopped "$exe" < /dev/null > /dev/null 2>&1
echo "stopped caller: status $?"
