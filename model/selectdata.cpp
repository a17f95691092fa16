// Saved named selections: save, recall and emptying of the store.
#include "model/selectdata.h"

#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

Selectdata selectdata;

namespace {

using textutil::rtrim;

// Index of the saved name among the first n entries, 0 when absent. A name
// longer than the 20-character field never equals a stored one.
int find(const DArr<std::string>& names, int n, const std::string& name) {
  std::string key = rtrim(name);
  if (key.size() > 20) return 0;
  for (int k = 1; k <= n; ++k)
    if (names(k) == key) return k;
  return 0;
}

void save(DArr<std::string>& names, DArr<bool>& masks, int& n, int len, const std::string& name,
          const DArr<bool>& mask) {
  int k = find(names, n, name);
  if (!k) {
    k = ++n;
    names.grow(n, 0);
    masks.grow2(len, n, 0, 0);
    names(k) = rtrim(rtrim(name).substr(0, 20));
  }
  for (int i = 1; i <= len; ++i) masks(i, k) = mask(i);
}

}  // namespace

void savsel(const std::string& name, const DArr<bool>& mask, int mode) {
  auto& s = selectdata;
  if (s.slinit || mode == 0) {
    s.nasl = s.ndsl = 0;
    s.aslnam.release(), s.asl.release(), s.dslnam.release(), s.dsl.release();
    s.slinit = false;
    if (mode == 0) return;
  }
  if (mode == 1) save(s.aslnam, s.asl, s.nasl, telvadata.na, name, mask);
  else if (mode == 2) save(s.dslnam, s.dsl, s.ndsl, telvadata.nd, name, mask);
  else fatmsg("Illegal selection save mode.");
}

void recsel(const std::string& name, DArr<bool>& mask, int mode, bool& error) {
  auto& s = selectdata;
  error = true;
  if (s.slinit) return;
  if (mode != 1 && mode != 2) fatmsg("Illegal selection save mode.");
  bool atoms = mode == 1;
  int k = find(atoms ? s.aslnam : s.dslnam, atoms ? s.nasl : s.ndsl, name);
  if (!k) return;
  int len = atoms ? telvadata.na : telvadata.nd;
  for (int i = 1; i <= len; ++i) mask(i) = atoms ? s.asl(i, k) : s.dsl(i, k);
  error = false;
}
