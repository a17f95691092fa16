  5 ALA  HA     6 VAL  H       0.004
