# lower limits
  1 ALA  HA     2 LEU  H       2.00
  2 LEU  HA     3 SER  H       1.80
