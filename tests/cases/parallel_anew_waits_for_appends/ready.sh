# Waits until the appending pass has written its first line to the file $1.
n=0
while [ $n -lt 1000 ] && ! grep -q "pass 2" "$1"; do
  sleep 0.02
  n=$((n + 1))
done
