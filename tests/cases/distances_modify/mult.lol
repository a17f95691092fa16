# identical lower limits: -3.0 stays
  3 LEU  HA     4 SER  H       2.50
  3 LEU  HA     4 SER  H       3.00
