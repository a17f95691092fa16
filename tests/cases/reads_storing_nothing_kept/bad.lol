  2 LEU  HX      3 TYR  H       2.00
