// Test-driver command that prints the observability marks and calibration
// constants per peak list.
#include "tests/driver/atomdump.h"

#include <cstdio>
#include <iostream>

#include "model/telvadata.h"

// Prints one line per calibration column, and these may outnumber the named peak lists.
void obsdump(Words&, int&, int) {
  const Telvadata& d = telvadata;
  int lists = d.acal.allocated() ? d.acal.extent(2) : 0;
  std::cout << "npkl " << d.npkl << " acal lists " << lists << '\n';
  for (int j = 1; j <= lists; ++j) {
    int nobs = 0;
    double cal = 0.0;
    for (int a = 1; a <= d.na; ++a) {
      // Columns beyond npkl have no list, so aobs and the name are read only up to npkl.
      if (j <= d.npkl && d.aobs(a, j)) ++nobs;
      // Keeps the first positive constant in atom order; 0 means none.
      if (cal == 0.0 && d.acal(a, j) > 0.0) cal = d.acal(a, j);
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "list %d %s observable %d acal %.3e", j,
                  j <= d.npkl ? d.pklnam(j).c_str() : "-", nobs, cal);
    std::cout << buf << '\n';
  }
}
