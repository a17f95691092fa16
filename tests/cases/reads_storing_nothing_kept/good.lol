  2 LEU  HA      3 TYR  H       2.00
