// The action observable of the atoms command: marks the selected atoms as the
// observable ones of a set of peak lists.
#include <string>
#include <vector>

#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"

namespace {

// Peak lists named by `list`: all when blank, an integer range inside
// 1..npkl, otherwise the lists whose names match it as a pattern.
std::vector<bool> marklists(const std::string& list) {
  const Telvadata& d = telvadata;
  std::vector<bool> on(d.npkl + 1, list.empty());
  if (list.empty()) return on;
  int first = 1, last = d.npkl;
  bool err = false;
  rangei(list, first, last, err);
  for (int j = 1; j <= d.npkl; ++j)
    on[j] = err ? match(d.pklnam(j), list) : j >= first && j <= last;
  return on;
}

}  // namespace

void atomobservable(Words& par, int& count) {
  params(par, count, "selection=*= list=*= ");
  if (haverr()) return;
  LArr mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  Telvadata& d = telvadata;
  std::vector<bool> on = marklists(textutil::trim(getpar("list")));
  if (d.npkl >= 1 && (d.aobs.extent(1) < d.na || d.aobs.extent(2) < d.npkl)) alopkl();
  int n = 0;
  for (int a = 1; a <= d.na; ++a) n += mask(a);
  for (int j = 1; j <= d.npkl; ++j)
    if (on[j])
      for (int a = 1; a <= d.na; ++a) d.aobs(a, j) = mask(a);
  putlin(2, plural(n, "observable atom") + " defined.");
}
