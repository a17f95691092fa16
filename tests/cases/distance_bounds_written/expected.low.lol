  6 VAL  HA      7 LEU  H       3.00            #peak 3
