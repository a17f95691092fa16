  1 VAL  HA      6 VAL  HA      2.00
  3 LEU  HA      9 ALA  HA      2.50
  4 ALA  HA      8 LEU  HA      2.50
