  5 ALA  HA      7 LEU  H       5.00            #peak 21 #QF 0.40
  5 ALA  QB      7 LEU  H       0.00  3.00E-01 #SUP 0.30
  7 LEU  QD1    12 PHE  QD      6.00
