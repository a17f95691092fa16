# Runs the program on child.tlx with a file-size limit of one block (512 or
# 1024 bytes); its screen output goes to child.out. The program is the
# nearest ancestor process named duomark*.
p=$PPID
while [ "$p" -gt 1 ]; do
  exe=$(readlink /proc/$p/exe)
  case ${exe##*/} in duomark*) break ;; esac
  p=$(awk '{print $4}' /proc/$p/stat)
done
echo "old session" > session.s
(ulimit -f 1; TELVAINIT=./child "$exe" < /dev/null 2>&1; echo "status $?") | grep -v '^ *writin\|^ *[0-9]*$' | grep -v '^[ _]*$' | grep -v '^DUOMARK\|^Combinatorial' > child.out
