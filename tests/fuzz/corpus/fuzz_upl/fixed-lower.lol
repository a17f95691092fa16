  1 ALA  HA     2 GLY  H       2.00
  5 LYS  H      6 GLU  H       1.80
