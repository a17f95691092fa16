# Runs prot.tlx, then passes.tlx (the loop's passes write the protocol),
# with the protocol file on a full disk: under a file-size limit of 32 kB
# (p.log, q.log) and on /dev/full. Shows what the program says (without
# the loop's lines) and how the protocol file ends.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
(ulimit -f 32; PROT=p.log TELVAINIT=./prot "$exe" < /dev/null 2>&1 | grep -v "protocol line number"; echo "status $?")
# Whole lines of the loop only (the count depends on the limit's unit).
echo "p.log: $(grep -c "after" p.log) lines after the loop, $(grep -vc "^protocol line number [0-9]*$" p.log) other lines"
[ "$(tail -c 1 p.log | od -An -c | tr -d ' ')" = '\n' ] && echo "p.log ends with a whole line"
PROT=/dev/full TELVAINIT=./prot "$exe" < /dev/null 2>&1 | grep -v "protocol line number"
# The passes' lines, which they print in any order, are left out.
(ulimit -f 32; PROT=q.log TELVAINIT=./passes "$exe" < /dev/null 2>&1 | grep -v "protocol line number\|passes: many"; echo "status $?")
echo "q.log: $(grep -c "after" q.log) lines after the loop, $(grep -v "passes: many" q.log | grep -vc "^pass [1-4] protocol line number [0-9]*$") other lines"
[ "$(tail -c 1 q.log | od -An -c | tr -d ' ')" = '\n' ] && echo "q.log ends with a whole line"
PROT=/dev/full TELVAINIT=./passes "$exe" < /dev/null 2>&1 | grep -v "protocol line number\|passes: many"
