# Counts the peaks of a written 2D XEASY peak list (its head lines, which
# carry number, positions and volume), its lines (head lines and the
# continuation lines below them) and its assignments (lines that name two
# atoms).
/^#/ { next }
NF >= 8 { peaks++; lines++; if ($10 > 0 && $11 > 0) assigned++; next }
NF >= 2 { lines++; if ($1 > 0 && $2 > 0) assigned++ }
END { print peaks + 0 " peaks, " lines + 0 " lines, " assigned + 0 " assignments in " FILENAME }
