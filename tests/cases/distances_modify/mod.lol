# a lower limit to one partner
  2 GLY  HA3    4 SER  H       3.00
