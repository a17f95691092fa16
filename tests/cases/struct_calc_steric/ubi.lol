# lower limits: the two ends of the helix stay apart
 23 ILE  CA    34 GLU  CA     15.00
 10 GLY  CA    40 GLN  CA      8.00
