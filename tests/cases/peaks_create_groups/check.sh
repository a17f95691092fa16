# Pairs of out.peaks whose atoms (list numbers in the last two columns)
# are a group and a pseudo-atom inside it: QQD 32 with QD1 26, QD2 31;
# QQG 51 with QG1 45, QG2 50. None is expected; then all peak lines.
awk '!/^#/ { p = $10 "-" $11
  if (p ~ /^(26-32|32-26|31-32|32-31|45-51|51-45|50-51|51-50)$/) bad++
  n++ }
  END { print "group pairs " bad + 0 " of " n " peaks" }' out.peaks
