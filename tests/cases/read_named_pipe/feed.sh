# Makes the named pipes and starts their writers in the background: the
# restraint list as it is, the proton list with a byte-order mark before it
# and a DOS end-of-file mark after it.
rm -f pipe.upl pipe.prot
mkfifo pipe.upl pipe.prot
cat four.upl > pipe.upl &
{ printf '\357\273\277'; cat four.prot; printf '\032\r\n'; } > pipe.prot &
