# The caller appending to s.txt while cp rewrites it, and the caller
# appending to u.txt while the program appends to it, are stopped by
# SIGTERM after their next line; their status is shown.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
for m in "s.txt cp" "u.txt add"; do
  set -- $m
  FILE=$1 MODE=$2 TELVAINIT=./stopped "$exe" < /dev/null > /dev/null 2>&1
  echo "stopped caller: status $?"
done
