# Counts the peaks of a written XEASY peak list (its head lines, which
# carry number, positions and volume) and its assignment lines (head lines
# and the continuation lines below them).
/^#/ { next }
NF >= 8 { peaks++; lines++; next }
NF >= 2 { lines++ }
END { print peaks + 0 " peaks, " lines + 0 " lines in " FILENAME }
