# Waits until the other pass has added its line to the file $1, or waits
# for the file's lock (a blocked lock on its inode in /proc/locks); then,
# with "kill" as $2, ends the program that started it (exec made that its
# parent).
ino=$(stat -c %i "$1")
n=0
while [ $n -lt 1000 ]; do
  grep -q "pass 2" "$1" && break
  grep -e "->" /proc/locks | grep -q ":$ino " && break
  sleep 0.02
  n=$((n + 1))
done
[ "$2" = kill ] && kill -TERM $PPID
exit 0
