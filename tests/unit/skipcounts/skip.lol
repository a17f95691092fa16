# the second restraint's only assignment names an atom LEU lacks
  1 ALA  HA     2 LEU  H       2.50
  2 LEU  HX     3 SER  H       3.00
  2 LEU  HA     3 SER  H       4.00
          HB2   3 SER  H
  3 SER  HA     9 GLU  H       5.00
