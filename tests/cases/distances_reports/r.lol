# Two lower limits on one pair: the earlier 3.0, the later 2.4.
  1 VAL  HA     2 GLY  H       3.00
  1 VAL  HA     2 GLY  H       2.40
