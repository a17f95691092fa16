  3 LEU  HA      4 SER  H       3.00
