# Runs the program on big.tlx with a file-size limit of 3072 bytes (bash
# counts blocks of 1024 bytes) beside h.txt, 4000 bytes with a second hard
# link h2.txt; its errors go to limited.out with the size of both names.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
head -c 4000 /dev/zero | tr '\0' 'x' > h.txt
ln h.txt h2.txt
(ulimit -f 3; TELVAINIT=./big "$exe" < /dev/null 2>&1) | grep 'ERROR\|end of the session' > limited.out
echo "h.txt $(wc -c < h.txt) h2.txt $(wc -c < h2.txt) $(head -c 3 h.txt)" >> limited.out
ls -A | grep -c '^[.]dm' >> limited.out
rm -f h.txt h2.txt
