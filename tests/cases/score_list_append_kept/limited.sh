# Runs the program on lines.tlx with a file-size limit of 3072 bytes (bash
# counts blocks of 1024 bytes), once with a list of scores of 3060 bytes and
# once with none; its errors and the list go to child.out. The program is
# the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
run() {
  (ulimit -f 3; TELVAINIT=./lines "$exe" < /dev/null 2>&1; echo "status $?") | grep 'ERROR\|end of the session\|^status'
}
{
  echo "- a list of 3060 bytes"
  awk 'BEGIN { for (i = 1; i <= 51; i++) printf "%-53s 0.%03d\n", "run" i, i }' > scoring.txt
  cp scoring.txt old.txt
  run
  cmp -s scoring.txt old.txt && echo "scoring.txt kept, $(wc -c < scoring.txt) bytes"
  echo "- no list"
  rm -f scoring.txt
  run
  cat scoring.txt
} > child.out
rm -f old.txt scoring.txt
