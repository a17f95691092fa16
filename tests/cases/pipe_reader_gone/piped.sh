# Runs the program on child.tlx beside a named pipe ff; its errors, last
# line and exit status go to child.out. The program is the nearest ancestor
# process named duomark*.
p=$PPID
while [ "$p" -gt 1 ]; do
  exe=$(readlink /proc/$p/exe)
  case ${exe##*/} in duomark*) break ;; esac
  p=$(awk '{print $4}' /proc/$p/stat)
done
rm -f ff
mkfifo ff
(TELVAINIT=./child "$exe" < /dev/null 2>&1; echo "status $?") | grep 'ERROR\|last line\|^status' > child.out
rm -f ff
