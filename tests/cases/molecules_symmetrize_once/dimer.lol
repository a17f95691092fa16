# the atom pair of an upper limit: a lower limit is a restraint of its own
  1 VAL  HA     6 VAL  HA      2.00
  3 LEU  HA     9 ALA  HA      2.50
