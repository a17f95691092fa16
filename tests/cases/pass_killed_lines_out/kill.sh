# Sends signal $1 to the program that runs this script (through system):
# the first process up the line that is not a shell.
p=$PPID
while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done
kill -$1 $p
