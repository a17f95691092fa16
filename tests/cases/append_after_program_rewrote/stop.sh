# Sends SIGTERM to the program that runs this script (through system).
p=$PPID
while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done
kill -TERM $p
