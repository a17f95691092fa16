# The write that waits for a file held by another process (a second hard
# link makes it written in place) stopped by SIGTERM and SIGINT; the
# program's own output closed by its reader (SIGPIPE) in the middle of a
# file written in place; the program alone (not the passes of its parallel
# loop, which write into its file) stopped by SIGTERM. Writes early.out. The program is the one
# the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
seq 1 500 | sed 's/^/old line /' > old.txt
fresh() { rm -f f.txt f2.txt; cp old.txt f.txt; ln f.txt f2.txt; }
state() {
  if cmp -s f.txt old.txt; then echo "old text"; else echo "changed: $(wc -l < f.txt) lines"; fi
}
{
  for sig in TERM INT; do
    fresh
    flock f.txt sleep 2 &
    holder=$!
    sleep 0.3
    # A job started in the background ignores SIGINT unless told not to.
    TELVAINIT=./waits env --default-signal=INT "$exe" < /dev/null > /dev/null 2>&1 &
    pid=$!
    sleep 0.5
    kill -$sig $pid
    wait $pid
    echo "stopped by $sig while waiting: status $?, $(state), files beside: $(ls -A | grep -c '^[.]dm')"
    wait $holder
  done
  fresh
  (TELVAINIT=./closed "$exe" < /dev/null; echo "status $?" > status.txt) | head -c 1 > /dev/null
  echo "own output closed while writing: $(cat status.txt), $(state), files beside: $(ls -A | grep -c '^[.]dm')"
  fresh
  TELVAINIT=./parent "$exe" < /dev/null > /dev/null 2>&1 &
  pid=$!
  sleep 0.5
  kill -TERM $pid
  wait $pid
  status=$?
  sleep 1.5
  echo "stopped while its passes write: status $status, $(state), files beside: $(ls -A | grep -c '^[.]dm')"
} > early.out 2> /dev/null
