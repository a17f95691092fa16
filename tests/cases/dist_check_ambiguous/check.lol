# Lower limits, one of them ambiguous.
    1 MET  HA     5 VAL  HA      4.00
          QE      5 VAL  HA
  101 LYS  HA   104 THR  H       3.00
