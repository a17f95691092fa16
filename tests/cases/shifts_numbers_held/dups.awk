# Counts the entry numbers that more than one line of a proton list holds.
{ n[$1]++ }
END { d = 0; for (k in n) if (n[k] > 1) d++; print d " entry numbers held twice in " FILENAME }
