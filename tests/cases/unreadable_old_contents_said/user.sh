# Runs the program on child.tlx as user 12345 in a folder of that user; its
# errors and the files go to child.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
chmod 755 .
mkdir u
cp child.tlx u/
echo old > u/w.txt
ln u/w.txt u/w2.txt
echo old > u/v.txt
chmod 200 u/w.txt u/v.txt
chown -R 12345:12345 u
(cd u && TELVAINIT=./child setpriv --reuid=12345 --regid=12345 --clear-groups "$exe" < /dev/null 2>&1) | grep 'ERROR' > child.out
for f in w.txt w2.txt v.txt; do echo "$f: $(stat -c '%h %u %a' u/$f) $(tr '\n' ' ' < u/$f)"; done >> child.out
ls -A u | grep -c '^[.]dm' >> child.out
rm -rf u
