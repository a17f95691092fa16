# lower limits
 -1000 ALA  HA   10000 LEU  H     999.99
 10000 LEU  HA   10001 SER  H     0.01
