# Lower limits at and beyond 990 A, and an ordinary one
  2 LEU  HA      3 TYR  H     990.00
  3 TYR  HA      4 ILE  H     995.00
  4 ILE  HA      5 GLN  H       3.00
