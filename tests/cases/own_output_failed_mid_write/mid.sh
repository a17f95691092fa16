# Runs writes.tlx with the program's own output on a full disk (a size
# limit would cut the file written too), for each kind of file; writes
# mid.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
seq 1 500 | sed 's/^/old line /' > old.txt
{
  for kind in plain link new; do
    rm -f f.txt f2.txt
    cp old.txt f.txt
    [ $kind = link ] && ln f.txt f2.txt
    [ $kind = new ] && rm f.txt
    TELVAINIT=./writes "$exe" < /dev/null > /dev/full 2> err.txt
    status=$?
    if [ ! -e f.txt ]; then got="no file"
    elif cmp -s f.txt old.txt; then got="old text"
    else got="changed: $(wc -l < f.txt) lines"; fi
    echo "full $kind: status $status, $got, files beside: $(ls -A | grep -c '^[.]dm')"
    cat err.txt
  done
} > mid.out 2>&1
