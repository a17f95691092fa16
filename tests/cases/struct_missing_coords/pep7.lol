# lower limits: hydrogens of neighbouring residues, two heavy atoms
  2 LYS  H      3 PHE  H       2.50
  4 CYSS HA     5 LEU  H       2.20
  1 VAL  CA     7 ALA  CA      4.00
