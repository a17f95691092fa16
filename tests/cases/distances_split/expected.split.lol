  1 VAL  HA      2 GLY  H       2.00
  3 LEU  HA      4 SER  H       0.00
