// The structure kinds of the write command: output atoms, PDB chain
// identifiers, the header lines of the own format, and ensembles written
// model by model after superposition onto the first.
#include "files/writestr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "files/angles.h"
#include "files/chaintags.h"
#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/molecule.h"
#include "model/superpose.h"
#include "model/telvadata.h"

namespace {

// The chain and link tags of the own coordinate and angle formats, after
// each structure (angle files set them off by a blank: a "#" in the first
// column begins the next structure there).
void tags(std::ostream& out, const std::string& lead) {
  for (const std::string& l : chaintags::chain_lines(lead)) out << l << "\n";
  for (const std::string& l : chaintags::link_lines(lead)) out << l << "\n";
}

// Walks the selected structures of the ensemble through slot 0 and gives the
// current structure back whole afterwards.
void each_structure(const std::function<void(int k)>& body) {
  Telvadata& t = telvadata;
  const KeepCurrent keep;
  for (int k = 1; k <= t.nsstr; ++k) {
    copstr(t.isstr(k), 0);
    body(k);
  }
}

std::string angle_header() { return "# Structure from TELVA, f =" + textio::fmte(telvadata.tf, 12, 5); }

// Structures that hold a number that is not finite are not written: the
// file would not read back (an angle "nan"), or would leave atoms out.
bool finite_structures(const std::string& file) {
  const Telvadata& t = telvadata;
  auto finite = [](const RArr& a) {
    if (!a.allocated()) return true;
    const std::size_t n = std::size_t(a.extent(1)) * std::size_t(a.rank() == 2 ? a.extent(2) : 1);
    return std::all_of(a.data(), a.data() + n, [](double x) { return std::isfinite(x); });
  };
  if (std::isfinite(t.tf) && finite(t.dval) && finite(t.coo) && finite(t.target)) return true;
  errmsg("A structure holds a value that is not finite: " + strq(file) + " not written.");
  return false;
}

// An ensemble file of no structure would read back as nothing: the writers
// refuse it as the list writers refuse an empty list, saying whether the
// ensemble holds structures that are not selected.
bool any_selected() {
  const Telvadata& t = telvadata;
  if (t.nsstr > 0) return true;
  bool held = false;
  if (t.target.allocated())
    for (int k = 1; k <= t.target.ubound() && !held; ++k) held = t.target(k) >= 0.0;
  nothingtowrite("structures", held);
  return false;
}

}  // namespace

WriteSummary write_angles(std::ostream& out, const WriteCtx& c) {
  bool fixed = option("fixed");
  std::string file = c.file;
  if (option("all") && !any_selected()) return {};
  if (!finite_structures(file)) return {};
  if (!option("all")) {
    putang(out, angle_header(), fixed);
    tags(out, " ");
    return [file] { putlin(2, "Angle file " + strq(file) + " written."); };
  }
  each_structure([&](int) {
    putang(out, angle_header(), fixed);
    tags(out, " ");
  });
  int n = telvadata.nsstr;
  return [file, n] { putlin(2, "Angle file " + strq(file) + " written, " + plural(n, "conformer") + "."); };
}

namespace {

// Residues of no chemical element between chains: the linkers, flags by
// residue (index 0 for residue 1). Such a residue after the last chain (the
// orientation frame) is no linker: it belongs to the chain before it, as in
// a file of one chain, so that its atoms are written and read back with it.
std::vector<char> linkers() {
  const Telvadata& t = telvadata;
  std::vector<char> lk(size_t(std::max(t.nr, 0)), 0);
  bool chain_after = false;
  for (int r = t.nr; r >= 1; --r) {
    bool chemical = false;
    for (int a = t.ifira(r); a < t.ifira(r + 1) && !chemical; ++a) chemical = chemical_element(t.iael(a));
    lk[size_t(r - 1)] = !chemical && chain_after;
    chain_after = chain_after || chemical;
  }
  return lk;
}

// A linker with residues of a chain before and after it: the molecule is a
// complex of several chains joined in one sequence.
bool separating_linker(const std::vector<char>& lk) {
  bool before = false;
  for (size_t i = 0; i < lk.size(); ++i) {
    if (!lk[i]) before = true;
    else if (before) return true;
  }
  return false;
}

// The chain identifier after c, kept within the letters and digits a PDB
// file's chain column holds: Z is followed by a, z by 0, and 9 stays.
char next_id(char c) {
  if (c == 'Z') return 'a';
  if (c == 'z') return '0';
  if (c == '9') return '9';
  if ((c >= 'A' && c < 'Z') || (c >= 'a' && c < 'z') || (c >= '0' && c < '9')) return char(c + 1);
  return 'A';
}

// Letters A, B, C ... for the chains between linkers, "-" for the linkers;
// linkers before the first chain or after the last start no chain.
std::string letters_by_linkers(const std::vector<char>& lk) {
  const Telvadata& t = telvadata;
  std::string ids(size_t(t.nr), '-');
  char letter = 'A';
  bool started = false, gap = false;
  for (int i = 1; i <= t.nr; ++i) {
    if (lk[size_t(i - 1)]) {
      gap = started;
      continue;
    }
    if (gap) letter = next_id(letter);
    ids[size_t(i - 1)] = letter;
    started = true;
    gap = false;
  }
  return ids;
}

// PDB chain identifier of each residue (index 0 for residue 1).
std::string chain_ids(std::string text) {
  const Telvadata& t = telvadata;
  text = textutil::rtrim(text);
  std::string ids(size_t(t.nr), 'A');
  if (text == "*" && t.nr >= 1 && !t.rid(1).empty() && corfield::chain_letter(t.rid(1)[0])) {
    for (int i = 1; i <= t.nr; ++i) ids[size_t(i - 1)] = t.rid(i).empty() ? ' ' : t.rid(i)[0];
    return ids;
  }
  const std::vector<char> lk = linkers();
  if (text == "*" && separating_linker(lk)) return letters_by_linkers(lk);
  if (text == "*") text = "A";
  ids.assign(size_t(t.nr), text.empty() ? ' ' : text[0]);
  if (text.size() <= 1) return ids;
  size_t index = 1;
  bool prev_linker = true;
  char last = ' ';
  std::string used;
  for (int i = 1; i <= t.nr; ++i) {
    char& id = ids[size_t(i - 1)];
    bool l = lk[size_t(i - 1)];
    if (l) {
      id = '-';
      if (!prev_linker || i == 1) ++index;
    } else if (index <= text.size()) {
      id = text[index - 1];
    } else {
      // Past the text a chain takes the identifier after the chain's before
      // it that no chain has yet, once for the whole chain: every residue of
      // it keeps that one.
      if (prev_linker || last == ' ') {
        // Capital letters first (readers take them), from the one after the
        // last, then lower-case letters and digits.
        static const std::string kIds = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const size_t at = kIds.find(last), from = at < 26 ? (at + 1) % 26 : 0;
        const std::string order = kIds.substr(from, 26 - from) + kIds.substr(0, from) + kIds.substr(26);
        id = next_id(last);
        for (char c : order)
          if (used.find(c) == std::string::npos) {
            id = c;
            break;
          }
      } else {
        id = last;
      }
    }
    if (!l) last = id;
    if (!l && used.find(id) == std::string::npos) used += id;
    prev_linker = l;
  }
  return ids;
}

bool has_coordinates(int a) {
  const Telvadata& t = telvadata;
  for (int c = 1; c <= 3; ++c)
    if (!(std::fabs(t.coo(c, a)) < 1e8)) return false;
  return true;
}

// The output atoms of an ensemble structure without coordinates, as plain
// lines: one per chain (`ids` by residue, "-" for none), with the
// structure's slot, their number and the first and last of them. A chain
// that a structure lacks would otherwise fill a screen with an atom a line.
void report_missing(int slot, const std::vector<int>& atoms, const std::string& ids) {
  const Telvadata& t = telvadata;
  struct Run {
    int n = 0, first = 0, last = 0;
  };
  std::map<char, Run> by_chain;
  std::string order;
  for (int a : atoms) {
    // Linkers between chains hold no place of their own: not missing.
    if (has_coordinates(a) || linker_element(t.iael(a))) continue;
    const size_t r = size_t(t.iar(a) - 1);
    const char c = r < ids.size() ? ids[r] : '-';
    Run& run = by_chain[c];
    if (run.n++ == 0) run.first = a, order += c;
    run.last = a;
  }
  auto atom = [&](int a) {
    return textutil::rtrim(t.anam(a)) + " " + textutil::rtrim(t.rnam(t.iar(a))) + " " + std::to_string(t.ir(t.iar(a)));
  };
  for (char c : order) {
    const Run& run = by_chain[c];
    std::string line = " Structure " + std::to_string(slot) + (c == '-' ? std::string() : " chain " + std::string(1, c)) +
                       ": " + std::to_string(run.n) + (run.n == 1 ? " atom" : " atoms") + " without coordinates, " +
                       (run.n == 1 ? atom(run.first) : atom(run.first) + " to " + atom(run.last)) + ".";
    std::cout << line << '\n';
  }
}

// Superimposes the current structure onto the reference positions of the
// output atoms; atoms without coordinates in either are left out of the fit.
void superimpose(const std::vector<int>& atoms, const std::vector<double>& ref) {
  Telvadata& t = telvadata;
  std::vector<double> x, y;
  for (size_t i = 0; i < atoms.size(); ++i) {
    int a = atoms[i];
    const double* r = &ref[3 * i];
    if (!has_coordinates(a) || !(std::fabs(r[0]) < 1e8 && std::fabs(r[1]) < 1e8 && std::fabs(r[2]) < 1e8))
      continue;
    for (int c = 1; c <= 3; ++c) x.push_back(t.coo(c, a));
    y.insert(y.end(), r, r + 3);
  }
  rmsd(x.data(), y.data(), int(x.size() / 3), 1, &t.coo(1, 1), t.na);
}

struct CorSettings {
  bool pdb = false;
  int mode = kCorOwn;
  double bfactor = 0.0;
  bool old = false;
  bool details = false;
  std::string ids;
  LArr marks;
  int natoms = 0, nres = 0;
};

void output_atoms(CorSettings& s) {
  const Telvadata& t = telvadata;
  bool selected = option("selected");
  s.marks.alloc(t.na);
  std::vector<char> res(size_t(t.nr) + 1, 0);
  for (int a = 1; a <= t.na; ++a) {
    bool out = (!selected || t.asel(a)) && std::fabs(t.coo(1, a)) < 1e8 && (t.ipseud != 0 || t.iael(a) > 0);
    s.marks(a) = out;
    if (out) ++s.natoms, res[size_t(t.iar(a))] = 1;
  }
  for (int r = 1; r <= t.nr; ++r) s.nres += res[size_t(r)];
}

void own_header(std::ostream& out, const CorSettings& s, const WriteCtx& c, int nstruct) {
  const Telvadata& t = telvadata;
  if (nstruct < 0)
    out << (t.i0styp == 2 ? std::string("Rigid structure from TELVA")
                          : "Structure from TELVA, f =" + textio::fmte(t.tf, 12, 5))
        << "\n";
  else
    out << "Structures from TELVA\n";
  out << "TELVA " << c.version << ", " << uxdate() << "\n";
  int m = nstruct < 0 ? 1 : nstruct;
  // The reader passes these counts over; a count wider than its columns is
  // written whole.
  out << "Number of residues:" << textio::fmtiw((long long)s.nres * m, 6) << " Number of atoms:"
      << textio::fmtiw((long long)s.natoms * m, 8);
  if (nstruct >= 0) out << " Number of subunits:" << textio::fmtiw(nstruct, 5);
  out << "\n";
}

// False after a value that does not fit its columns (message given).
bool write_ensemble(std::ostream& out, const CorSettings& s) {
  const Telvadata& t = telvadata;
  std::vector<int> atoms, fitted;
  for (int a = 1; a <= t.na; ++a)
    if (s.marks(a)) atoms.push_back(a);
  // Each model is placed on the first by the atoms the file holds: a reader
  // builds the others (a linker's atoms in a PDB file) its own way, and a
  // model placed by them would not come back where the file has it.
  for (int a : atoms)
    if (corholds(a, s.mode, s.marks, s.ids)) fitted.push_back(a);
  bool fit = s.natoms > 3;
  // The molecule's chains name the atoms missing, whatever the letters written.
  const std::string chains = chain_ids("*");
  std::vector<double> ref;
  bool ok = true;
  each_structure([&](int k) {
    if (!ok) return;
    if (fit) {
      report_missing(t.isstr(k), atoms, chains);
      if (k == 1) {
        for (int a : fitted)
          for (int c = 1; c <= 3; ++c) ref.push_back(t.coo(c, a));
      } else {
        superimpose(fitted, ref);
      }
    }
    if (s.pdb) out << "MODEL" << textio::fmti(k, 9) << "\n";
    ok = putcor(out, s.mode, s.marks, s.bfactor, s.ids, s.old);
    if (ok && !s.pdb) tags(out, "");
    if (s.pdb) out << "ENDMDL\n";
  });
  return ok;
}

}  // namespace

WriteSummary write_coordinates(std::ostream& out, const WriteCtx& c) {
  Telvadata& t = telvadata;
  CorSettings s;
  s.pdb = c.action == "pdb";
  if (s.pdb) {
    s.mode = havpar("bfactor") ? kCorPdb : kCorPdbDigits;
    s.bfactor = rparam("bfactor");
    s.old = option("old");
    s.ids = chain_ids(getpar("chains"));
    s.details = option("details");
  } else {
    s.mode = option("connect") ? kCorConnect : kCorOwn;
    s.ids.assign(size_t(t.nr), 'A');
  }
  if (option("all") && !any_selected()) return {};
  if (!finite_structures(c.file)) return {};
  output_atoms(s);
  // A file without atoms would read back as nothing: after a molecule
  // without coordinates, or an empty selection.
  if (s.natoms == 0) {
    errmsg("No atoms with coordinates to write.");
    return {};
  }
  bool all = option("all");
  int nstruct = t.nsstr;
  if (!all) {
    if (s.pdb)
      pdbhed(out, 1, c.version, s.ids, s.mode, s.details);
    else
      own_header(out, s, c, -1);
    // The coordinates written are those of the angles; the session keeps
    // its own to the last bit.
    const KeepCurrent keep;
    gener();
    if (!putcor(out, s.mode, s.marks, s.bfactor, s.ids, s.old)) return {};
    if (!s.pdb) tags(out, "");
  } else {
    if (s.pdb)
      pdbhed(out, nstruct, c.version, s.ids, s.mode, s.details);
    else
      own_header(out, s, c, nstruct);
    if (!write_ensemble(out, s)) return {};
  }
  if (s.pdb) pdbend(out, s.details);
  std::string head = std::string(s.pdb ? "PDB" : "DG") + " coordinate file ", file = c.file;
  if (!all) return [head, file] { putlin(2, head + strq(file) + " written."); };
  return [head, file, nstruct] {
    putlin(2, head + strq(file) + " written, " + plural(nstruct, "conformer") + ".");
  };
}
