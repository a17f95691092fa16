# Runs the program on child.tlx with a file-size limit of one block (512 or
# 1024 bytes) and the signal of that limit ignored, so that its larger
# writes fail; its screen output goes to child.out. The program is the
# nearest ancestor process named duomark*.
p=$PPID
while [ "$p" -gt 1 ]; do
  exe=$(readlink /proc/$p/exe)
  case ${exe##*/} in duomark*) break ;; esac
  p=$(awk '{print $4}' /proc/$p/stat)
done
(trap '' XFSZ; ulimit -f 1; TELVAINIT=./child exec "$exe" < /dev/null 2>&1) | cat > child.out
