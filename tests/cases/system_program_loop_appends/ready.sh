# Waits until the first pass has written its line to the file $1.
n=0
while [ $n -lt 1000 ] && ! grep -q "pass 1" "$1"; do
  sleep 0.02
  n=$((n + 1))
done
