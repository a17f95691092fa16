// The residues a structure read passed over, held with the molecule.
#include "model/passedover.h"

#include <algorithm>
#include <unordered_map>

#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

namespace passedover {

std::vector<Residue>& list() {
  static std::vector<Residue> held;
  return held;
}

namespace {

// The molecule's residue numbers, indexed once for the look-ups of a read
// (each restraint atom asks): by number, whether a residue other than a
// linker has it (2) or only a linker (1). Built again when the molecule or
// the list changes, and outside a read's scope at every look-up.
struct NumberIndex {
  std::unordered_map<int, int> of, passed;  // passed: number in the molecule -> first place in the list
  std::unordered_map<int, int> residue;     // number -> the first residue that has it
  int nr = -1, na = -1, first = 0, last = 0;
  size_t held = 0;
  long stamp = -1;
};
long g_changes = 0;
int g_scopes = 0;

const NumberIndex& numbers() {
  static NumberIndex ix;
  const Telvadata& t = telvadata;
  const int first = t.nr >= 1 ? t.ir(1) : 0, last = t.nr >= 1 ? t.ir(t.nr) : 0;
  if (ix.nr != t.nr || ix.na != t.na || ix.first != first || ix.last != last || ix.held != list().size() ||
      ix.stamp != g_changes || g_scopes == 0) {
    ix.of.clear(), ix.residue.clear();
    for (int i = 1; i <= t.nr; ++i) {
      int& v = ix.of[t.ir(i)];
      v = std::max(v, textutil::trim(t.rnam(i)) != "LNK" ? 2 : 1);
      ix.residue.emplace(t.ir(i), i);
    }
    ix.passed.clear();
    for (size_t k = 0; k < list().size(); ++k)
      if (!list()[k].chain_only) ix.passed.emplace(list()[k].num, int(k));
    ix.nr = t.nr, ix.na = t.na, ix.first = first, ix.last = last, ix.held = list().size(), ix.stamp = g_changes;
  }
  return ix;
}

}  // namespace

void clear() { list().clear(), ++g_changes; }

ReadScope::ReadScope() { ++g_scopes, ++g_changes; }
ReadScope::~ReadScope() { --g_scopes, ++g_changes; }

void add(const Residue& r) { list().push_back(r), ++g_changes; }

const Residue* by_chain(char chain, int filenum) {
  for (const Residue& r : list())
    if (!r.chain_only && r.chain == chain && r.filenum == filenum) return &r;
  return nullptr;
}

void add_chain(char chain) {
  if (chain_left(chain)) return;
  Residue r;
  r.chain = chain, r.chain_only = true;
  list().push_back(r), ++g_changes;
}

const Residue* chain_left(char chain) {
  for (const Residue& r : list())
    if (r.chain_only && r.chain == chain) return &r;
  return nullptr;
}

const Residue* chain_left_for(int num) {
  // A read that passed over nothing has nothing to name.
  if (list().empty() || numbers().of.count(num)) return nullptr;
  for (const Residue& r : list())
    if (r.chain_only) return &r;
  return nullptr;
}

const Residue* by_number(int num) {
  if (list().empty()) return nullptr;
  const NumberIndex& ix = numbers();
  const auto it = ix.of.find(num);
  if (it != ix.of.end() && it->second == 2) return nullptr;
  const auto p = ix.passed.find(num);
  return p == ix.passed.end() ? nullptr : &list()[size_t(p->second)];
}

int residue_numbered(int num) {
  if (g_scopes == 0) return -1;
  const NumberIndex& ix = numbers();
  const auto it = ix.residue.find(num);
  return it == ix.residue.end() ? 0 : it->second;
}

std::string why(const Residue& r) {
  if (r.chain_only)
    return "the read of the molecule left out chain " + std::string(1, r.chain) +
           " of the structure file (chains=* reads every chain)";
  std::string s = "the read of the molecule passed over " + std::string(r.het ? "HETATM " : "") + "residue " +
                  r.name + " " + std::to_string(r.filenum);
  if (r.chain != ' ') s += " of chain " + std::string(1, r.chain);
  if (r.num != r.filenum) s += " (number " + std::to_string(r.num) + " in the molecule)";
  return s + (r.het ? " (HETATM records are not read)" : " (the library has no residue type " + r.name + ")");
}

bool lacks(int num, const std::string& name, int mode) {
  const Residue* p = by_number(num);
  if (!p) p = chain_left_for(num);
  if (!p) return false;
  const std::string cause = "Residue " + textutil::trim(name) + " " + std::to_string(num) + " is not in the molecule" +
                            (p->chain_only ? "; " : ": ") + why(*p);
  if (mode == 0) {
    textcheck::fault(cause + "; unknown=warning or unknown=skip leaves the atoms the molecule lacks out of "
                             "their restraints.");
    errmsg("Illegal residue number " + intp(num) + ".");
  } else if (mode == 1) {
    wrnmsg("Illegal residue number " + intp(num) + ".@/" + strp(cause + "."));
  }
  return true;
}

}  // namespace passedover
