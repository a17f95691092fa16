  5 ALA  HA     6 VAL  H     9999.99
