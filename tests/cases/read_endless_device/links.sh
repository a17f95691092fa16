# Names of the data kinds that lead to a device of endless zero bytes.
for f in zero.upl zero.prot zero.grf zero.lab; do ln -sf /dev/zero "$f"; done
