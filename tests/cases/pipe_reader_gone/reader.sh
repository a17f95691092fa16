# Takes 10 bytes from the named pipe ff and ends.
head -c 10 < ff > /dev/null
