# Runs the program on child.tlx with a file-size limit of one block (512 or
# 1024 bytes) and the signal of that limit ignored, so that its larger
# writes fail; its screen output goes to child.out. The program is the one the case runner runs.
exe=${DUOMARK_PROGRAM:?the program the case runner runs}
(trap '' XFSZ; ulimit -f 1; TELVAINIT=./child exec "$exe" < /dev/null 2>&1) | cat > child.out
