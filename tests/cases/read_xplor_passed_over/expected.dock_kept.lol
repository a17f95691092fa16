  5 LEU  HA    103 PHE  HZ      4.00            #peak 20
  6 ALA  QB    103 PHE  HZ      0.00
  2 GLY  QA    102 GLY  QA      3.00            #peak 22
