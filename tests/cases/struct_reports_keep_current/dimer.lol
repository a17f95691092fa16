# Lower limits of the dimer, an ambiguous one among them.
    1 MET  HA     5 VAL  HA      4.00
  101 LYS  HA   105 GLY  QA      4.00
    3 ILE  HA   103 LEU  HA      5.00
    2 GLN  HA     3 ILE  H       3.00
  102 THR  HA   103 LEU  H       3.00
          HB    103 LEU  H
