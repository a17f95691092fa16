for f in hr real own sp; do echo old > $f.txt; done
ln hr.txt hr2.txt
ln -s real.txt ln.txt
ln -s nowhere/f.txt dl.txt
chown 12345 own.txt sp.txt
chmod 640 own.txt
chmod 6777 sp.txt
mkdir st
chmod 1777 st
echo old > st/f.txt
chown 12345 st/f.txt
chmod 666 st/f.txt
