# lower limits
  5 ALA  HA     6 VAL  H       2.00
  7 LEU  HA     8 THR  H       1.80
          HB2   8 THR  H
