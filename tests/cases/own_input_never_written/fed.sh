# Runs the program on the lines of lines.tlx (INPUT replaced by the name of
# the input) fed one at a time through a pipe, a named pipe and a file, then
# a last line and "quit"; what each prints goes to fed.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
feed() {  # name of the input
  sed "s|INPUT|$1|" lines.tlx | while IFS= read -r line; do
    printf '%s\n' "$line"; sleep 0.1
  done
  printf 'print last line of the session\nquit\n'
}
show() { grep -v '^[ _]*$' | grep -v '^ *DUOMARK\|^ *Combinatorial\|^ *opening\|^ *file opened\|^ *- \|^ *\(Library\|Sequence\) file'; }
: > fed.out
echo "- a pipe" >> fed.out
feed /proc/self/fd/0 | TELVAINIT=./none "$exe" 2>&1 | show >> fed.out
echo "- a named pipe" >> fed.out
rm -f in.fifo; mkfifo in.fifo
feed in.fifo > in.fifo &
TELVAINIT=./none "$exe" < in.fifo 2>&1 | show >> fed.out
wait
rm -f in.fifo
echo "- a file" >> fed.out
feed input.txt > input.txt
TELVAINIT=./none "$exe" < input.txt 2>&1 | show >> fed.out
feed input.txt > again.txt
cmp -s input.txt again.txt && echo "input.txt unchanged" >> fed.out
rm -f input.txt again.txt
