for f in hr.txt hr2.txt real.txt ln.txt dl.txt own.txt sp.txt st/f.txt; do
  echo "$(stat -c '%n %F %h %u %a' $f) $(head -c 40 $f 2>/dev/null | head -1)"
done
ls -A . st | grep -c '^[.]dm'
