  5 ALA  HA      6 VAL  H       2.00
  7 LEU  HA      8 THR  H       1.80
  7 LEU  HB2     8 THR  H       0.00
