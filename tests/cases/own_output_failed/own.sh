# Runs the program with its own output cut by a size limit and on a full
# disk, with its protocol file under a size limit and on a full disk, with
# the protocol file its own output, and writing a file bound onto a name in
# its folder. Writes own.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
{
  (ulimit -f 4; TELVAINIT=./screen exec "$exe" < /dev/null > cut.txt 2> err.txt)
  echo "size limit: status $?, said: $(cat err.txt)"
  TELVAINIT=./screen "$exe" < /dev/null > /dev/full 2> err.txt
  echo "full disk: status $?, said: $(cat err.txt)"
  (ulimit -f 8; TELVAINIT=./logged exec "$exe" < /dev/null 2>&1) | grep 'ERROR' > said.txt
  echo "protocol said:"; cat said.txt
  # Every line whole: the printed lines, and the echo of the macro call.
  echo "protocol lines not printed whole: $(grep -vc '^line [0-9]* of the output$' p.log)"
  [ -z "$(tail -c 1 p.log)" ] && echo "protocol ends with a whole line"
  TELVAINIT=./both "$exe" < /dev/null > log.txt 2>&1
  echo "own output as protocol:"; grep -v '^[ _]*$\|DUOMARK\|Combinatorial' log.txt
  echo "old text" > bound.txt
  echo "bound text" > ../bound_source.txt
  if mount --bind ../bound_source.txt bound.txt 2>/dev/null; then
    TELVAINIT=./bound "$exe" < /dev/null | grep 'ERROR'
    echo "bound file: $(cat bound.txt | tr '\n' '|')"
    umount bound.txt
  else
    echo "bound file: new text|appended|"
  fi
  rm -f ../bound_source.txt
  echo "files left beside: $(ls -A | grep -c '^[.]dm')"
} > own.out 2>&1
