# Runs cut.tlx with the standard output on /dev/full, the macro's output
# written anew (>) and appended (>>); shows what it says and the files.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
for how in ">" ">>"; do
  echo "old c" > c.txt
  rm -f k.txt a.txt
  HOW=$how TELVAINIT=./cut "$exe" < /dev/null > /dev/full 2> err.txt
  echo "with $how: status $?"
  cat err.txt k.txt a.txt c.txt
done
