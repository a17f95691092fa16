# lower limit
  1 MET  CA     4 PHE  CA      9.30
