# Runs the program on the macro child_$1.tlx with a file-size limit of one
# block (512 or 1024 bytes), under which its larger writes fail (the program
# says so and goes on), and writes to stopped_$1 whether it was stopped. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
(ulimit -f 1; TELVAINIT=./child_$1 exec "$exe" < /dev/null > /dev/null 2>&1)
if [ $? -gt 128 ]; then echo "$1: stopped" > stopped_$1; else echo "$1: ran to the end" > stopped_$1; fi
