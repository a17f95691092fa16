  1 VAL  HA     2 GLY  H      2.00
