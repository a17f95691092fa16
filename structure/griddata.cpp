// The grid-search data module and its reset when the molecule is discarded
// or its torsion tree rebuilt.
#include "structure/griddata.h"

Griddata griddata;

void griini() {
  auto& g = griddata;
  g.allow.release();
  for (IArr* a : {&g.ifd, &g.ifa, &g.ifda, &g.lfda, &g.ndcod, &g.idcod, &g.ifdord, &g.idd}) a->release();
  g.cdf.release();
  g.swapped.clear();
  grimem("_initialize_", LArr());
  g.nfd = 0;
  g.nfa = 0;
}
