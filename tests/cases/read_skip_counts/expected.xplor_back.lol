  2 LEU  HA      3 SER  H       1.80            #peak 3
  3 SER  HA      4 GLU  H       2.00            #peak 4
  3 SER  HB3     4 GLU  H       0.00
