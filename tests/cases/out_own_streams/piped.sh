# Runs the program on child.tlx with its standard output a pipe; what it
# prints goes to child.out. The program is the nearest ancestor process
# named duomark*.
p=$PPID
while [ "$p" -gt 1 ]; do
  exe=$(readlink /proc/$p/exe)
  case ${exe##*/} in duomark*) break ;; esac
  p=$(awk '{print $4}' /proc/$p/stat)
done
(TELVAINIT=./child exec "$exe" < /dev/null 2>&1) | grep -v '^[ _]*$' | grep -v '^DUOMARK\|^Combinatorial' > child.out
