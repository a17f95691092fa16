# one lower limit
  4 SER  HA     5 ALA  H       3.50
