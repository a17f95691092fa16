// The residues a structure read passed over, held with the molecule.
#include "model/passedover.h"

#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

namespace passedover {

std::vector<Residue>& list() {
  static std::vector<Residue> held;
  return held;
}

void clear() { list().clear(); }

void add(const Residue& r) { list().push_back(r); }

const Residue* by_chain(char chain, int filenum) {
  for (const Residue& r : list())
    if (!r.chain_only && r.chain == chain && r.filenum == filenum) return &r;
  return nullptr;
}

void add_chain(char chain) {
  if (chain_left(chain)) return;
  Residue r;
  r.chain = chain, r.chain_only = true;
  list().push_back(r);
}

const Residue* chain_left(char chain) {
  for (const Residue& r : list())
    if (r.chain_only && r.chain == chain) return &r;
  return nullptr;
}

const Residue* chain_left_for(int num) {
  const Telvadata& t = telvadata;
  for (int i = 1; i <= t.nr; ++i)
    if (t.ir(i) == num) return nullptr;
  for (const Residue& r : list())
    if (r.chain_only) return &r;
  return nullptr;
}

const Residue* by_number(int num) {
  const Telvadata& t = telvadata;
  for (int i = 1; i <= t.nr; ++i)
    if (t.ir(i) == num && textutil::trim(t.rnam(i)) != "LNK") return nullptr;
  for (const Residue& r : list())
    if (!r.chain_only && r.num == num) return &r;
  return nullptr;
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
