# Ends the program that runs this script (through system) by SIGKILL half
# a second later, from outside it.
p=$PPID
while [ "$(cat /proc/$p/comm)" = sh ]; do p=$(awk '{print $4}' /proc/$p/stat); done
(sleep 0.5; kill -9 $p) >/dev/null 2>&1 &
