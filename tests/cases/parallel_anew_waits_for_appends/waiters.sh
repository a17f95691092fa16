# Waits until two processes wait for the lock of the file $1 (blocked locks
# on its inode in /proc/locks), or until the name $1 is another file's.
ino=$(stat -c %i "$1")
n=0
while [ $n -lt 1000 ]; do
  [ "$(stat -c %i "$1")" != "$ino" ] && break
  [ "$(grep -e "->" /proc/locks | grep -c ":$ino ")" -ge 2 ] && break
  sleep 0.02
  n=$((n + 1))
done
exit 0
