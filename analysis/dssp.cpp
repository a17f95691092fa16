// Kernels of the secondary-structure assignment: hydrogen-bond test and the
// character-line helpers.
#include "analysis/dssp.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/pdbheader.h"
#include "files/shiftwrite.h"
#include "files/textio.h"
#include "mervol/columns.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/amideh.h"
#include "model/needs.h"
#include "model/geometry.h"
#include "model/lookup.h"

namespace {

// The electrostatic factor is a single-precision constant in the method.
const double kHbFactor = double(27.888f);

// The number compared is the atomic number: 1 hydrogen, 6 carbon, 7 nitrogen and 8 oxygen
// throughout the assignment.
bool element(int a, int e) { return telvadata.iael(a) == e; }

// Atom a has coordinates in structure slot s.
bool placed(int a, int s) { return telvadata.coo(1, s * telvadata.na + a) < kNoCoord; }

}  // namespace

// Walks through every pair of a hydrogen on n and an oxygen on c and counts the selected
// structures in which that pair has a low enough energy. The count starts again for each pair, so
// structures met by different hydrogens are not added up. Atom number 0 or below gives false,
// which lets dssp pass 0 for a group that must not bond.
bool kshb(int c, int n, int nmin) {
  const Telvadata& d = telvadata;
  if (c <= 0 || n <= 0) return false;
  if (std::abs(d.iar(n) - d.iar(c)) < 2) return false;
  for (int kh = 1; kh <= d.nbond(n); ++kh) {
    const int h = d.ibond(kh, n);
    if (h <= 0 || !element(h, 1)) continue;
    for (int ko = 1; ko <= d.nbond(c); ++ko) {
      const int o = d.ibond(ko, c);
      if (o <= 0 || !element(o, 8)) continue;
      int count = 0;
      // The count is still 0 here, so this fires only for nmin of 0 or less: having a hydrogen and
      // an oxygen is then enough, whatever the coordinates.
      if (count >= nmin) return true;
      for (int k = 1; k <= d.nsstr; ++k) {
        const int s = d.isstr(k);
        // An atom without coordinates (1e10) makes no hydrogen bond there;
        // an amide hydrogen the structure lacks is placed from the backbone.
        if (!placed(o, s) || !placed(n, s) || !placed(c, s)) continue;
        double e = 0.0;
        if (placed(h, s)) {
          // Example: a straight bond with O-N 2.9, C-H 3.13, O-H 1.9 and C-N 4.13 gives 27.888 *
          // (0.345 + 0.319 - 0.526 - 0.242), about -2.9, well below the limit of -0.5.
          e = kHbFactor * (1.0 / cdist(o, n, s) + 1.0 / cdist(c, h, s) - 1.0 / cdist(o, h, s) - 1.0 / cdist(c, n, s));
        } else {
          vec3::V ph;
          // When no position can be derived either, the structure is passed over and does not add
          // to the count.
          if (!amideh::position(h, s, ph)) continue;
          const auto col = [&](int a) { return vec3::V{d.coo(1, s * d.na + a), d.coo(2, s * d.na + a), d.coo(3, s * d.na + a)}; };
          e = kHbFactor * (1.0 / cdist(o, n, s) + 1.0 / vec3::dist(col(c), ph) - 1.0 / vec3::dist(col(o), ph) -
                           1.0 / cdist(c, n, s));
        }
        // The increment stands behind the energy test, so a structure above the limit leaves the
        // count alone; the search ends as soon as nmin is reached.
        if (e <= -0.5 && ++count >= nmin) return true;
      }
    }
  }
  return false;
}

// out is blanked before line is read, so the two must be different strings. An index outside line
// leaves a space in its place, a count below zero gives an empty string, and index must hold at
// least count entries.
void seqaa(const std::string& line, const std::vector<int>& index, int count, std::string& out) {
  out.assign(size_t(std::max(count, 0)), ' ');
  for (int c = 1; c <= count; ++c) {
    const int i = index[size_t(c - 1)];
    if (i >= 1 && size_t(i) <= line.size()) out[size_t(c - 1)] = line[size_t(i - 1)];
  }
}

void push(IArr& list, int n, int newv, int old) {
  for (int i = 1; i <= n; ++i)
    if (list(i) == old) {
      // Only the first match is replaced; later duplicates of old stay, and a list without old is
      // left as it is.
      list(i) = newv;
      return;
    }
}

void translt_psi(const std::string& from, const std::string& to, int nt, std::string& text, int nc) {
  const int m = std::min<int>(nc, int(text.size()));
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < nt && size_t(k) < from.size() && size_t(k) < to.size(); ++k)
      if (from[size_t(k)] == text[size_t(i)]) {
        text[size_t(i)] = to[size_t(k)];
        // Stopping at the first match keeps a letter just written from being looked up again
        // within the same pass.
        break;
      }
}

namespace {

// The values are the mode numbers that callers pass to dssp, so they cannot be renumbered on their
// own; dssp_ss passes a plain 5.
enum { kClassic = 1, kNormal = 2, kPsipred = 3, kSimple = 4, kPdb = 5 };

// Columns of a labelled line that fit the 400 characters of an output line
// after the indentation of four and the label of eleven characters.
constexpr int kDisplayWidth = 400 - 4 - 11;

// Two paired strands: residues start..end on one side and low..high on the other, both ascending.
// kind is 1 for parallel and -1 for antiparallel, and sheet stays 0 until the ladder is assigned
// to a sheet.
struct Ladder {
  int start, end, low, high, kind, sheet = 0;
  std::vector<int> bulge;  // residues marked as bulges of this ladder
};

// Looks at slot 0, the current structure, unlike placed, which takes a slot.
bool present(int a) { return telvadata.coo(1, a) < kNoCoord; }

// The three coordinates of an atom lie next to each other, so the pointer can be read as x, y, z.
const double* xyz(int a, int s) { return &telvadata.coo(1, a + telvadata.na * s); }

// Hydrogen bonds between residues, computed once per pair on demand.
class Hbonds {
 public:
  // The memo holds one byte per ordered residue pair: -1 not yet tested, 0 no bond, 1 bond. Its
  // size uses nr_, so nr_ must stay declared before memo_. The atom lists are held by reference
  // and must outlive this object.
  Hbonds(const std::vector<int>& cat, const std::vector<int>& nit, int nmin)
      : c_(cat), n_(nit), nmin_(nmin), nr_(int(cat.size()) - 1), memo_(size_t(nr_ + 1) * size_t(nr_ + 1), -1) {}
  // Carbonyl of residue i bonded to the amide hydrogen of residue j.
  bool operator()(int i, int j) {
    // Residues off either end simply have no bond, so callers may ask for i - 1 or j + 1 without
    // checking the chain ends.
    if (i < 1 || j < 1 || i > nr_ || j > nr_) return false;
    signed char& m = memo_[size_t(i) * size_t(nr_ + 1) + size_t(j)];
    if (m < 0) m = kshb(c_[size_t(i)], n_[size_t(j)], nmin_) ? 1 : 0;
    return m == 1;
  }

 private:
  const std::vector<int>& c_;
  const std::vector<int>& n_;
  int nmin_, nr_;
  std::vector<signed char> memo_;
};

std::string label_line(const std::string& label, const std::string& text) { return label + text; }

}  // namespace

// Works in stages that depend on each other: find the backbone atoms of each residue, choose the
// display columns, then turn hydrogen bonds into bridges, bridges into ladders and ladders into
// sheets. Turns and helices come from the same bonds, chirality and bends from the CA atoms alone.
// The summary combines them all, and the mode decides which form leaves the function. Working
// strings have one character per residue, at residue number minus one.
void dssp(int nmin, int mode, SsData* ss) {
  Telvadata& d = telvadata;
  if (d.nsstr < 1) {
    errmsg(nostructures());
    return;
  }
  const int nr = d.nr;
  if (nr < 1) return;
  const bool psipred = mode == kPsipred, print = mode != kPdb;
  auto idx = [](int i) { return size_t(i - 1); };

  // Backbone candidates: the middle atoms of torsion angles.
  std::vector<char> cand(size_t(d.na) + 1, 0);
  for (int k = 1; k <= d.nd; ++k)
    if (d.lda(k) > d.na)
      for (int m = 2; m <= 3; ++m) {
        const int a = d.ida(m, k);
        if (a >= 1 && a <= d.na) cand[size_t(a)] = 1;
      }

  // Entry 0 is unused, and 0 as a value means the residue takes no part with that atom: no
  // hydrogen bond for bn and bc, no chirality or bend for bca.
  std::vector<int> bn(size_t(nr) + 1, 0), bca(size_t(nr) + 1, 0), bc(size_t(nr) + 1, 0);
  std::vector<char> valid(size_t(nr) + 1, 0);
  std::vector<int> missing;  // backbone atoms without coordinates, in order
  int nplaced = 0;           // residues whose amide hydrogen is placed from the backbone
  bool any = false;
  for (int r = 1; r <= nr; ++r) {
    int n = 0, ca = 0, c = 0;
    for (int a = d.ifira(r); a < d.ifira(r + 1); ++a) {
      if (!cand[size_t(a)]) continue;
      const int e = d.iael(a), nb = d.nbond(a);
      // The candidates are told apart by element and bond count: nitrogen, carbon with four bonds
      // as CA, carbon with three or fewer as the carbonyl. Any other candidate clears n, which
      // rejects the whole residue below.
      if (e == 7) {
        n = a;
      } else if (e == 6 && nb == 4) {
        ca = a;
      } else if (e == 6 && nb <= 3) {
        c = a;
      } else {
        n = 0;
        break;
      }
    }
    if (n == 0 || ca == 0 || c == 0) continue;
    bool hasn = false, hasc = false, hash = false;
    for (int k = 1; k <= std::min(4, d.nbond(ca)); ++k) {
      const int b = d.ibond(k, ca);
      hasn = hasn || b == n;
      hasc = hasc || b == c;
      hash = hash || (b > 0 && d.iael(b) == 1);
    }
    int oxy = 0;
    for (int k = 1; k <= d.nbond(c); ++k)
      if (d.ibond(k, c) > 0 && d.iael(d.ibond(k, c)) == 8) ++oxy;
    // The bonds must confirm the guess: CA joined to both N and C and carrying a hydrogen, and C
    // carrying exactly one oxygen. A terminal carboxylate with two oxygens therefore does not make
    // a valid residue.
    if (!hasn || !hasc || !hash || oxy != 1) continue;
    valid[size_t(r)] = 1;
    any = true;
    // Amide hydrogens without coordinates that the backbone places.
    std::vector<int> amide;
    for (int k = 1; k <= d.nbond(n); ++k) {
      const int h = d.ibond(k, n);
      vec3::V p;
      bool put = false;
      if (h > 0 && d.iael(h) == 1 && !present(h) && amideh::position(h, 0, p, &put) && put) amide.push_back(h);
    }
    if (!amide.empty()) ++nplaced;
    // This mode records the atoms without testing their coordinates, so it adds nothing to the
    // missing list; kshb still skips each structure that lacks them.
    if (psipred) {
      bn[size_t(r)] = n, bca[size_t(r)] = ca, bc[size_t(r)] = c;
      continue;
    }
    // An atom without coordinates keeps its group out of every hydrogen bond.
    auto test = [&](int a) {
      if (present(a)) return true;
      missing.push_back(a);
      return false;
    };
    auto group = [&](int a, int el) {
      bool ok = test(a);
      for (int k = 1; k <= d.nbond(a); ++k) {
        const int b = d.ibond(k, a);
        // test(b) comes first so that every missing atom gets recorded, even after the group has
        // already failed. Hydrogens that the backbone can place are not counted as missing.
        if (b > 0 && d.iael(b) == el && std::find(amide.begin(), amide.end(), b) == amide.end()) ok = test(b) && ok;
      }
      return ok;
    };
    if (group(n, 1)) bn[size_t(r)] = n;
    if (test(ca)) bca[size_t(r)] = ca;
    if (group(c, 8)) bc[size_t(r)] = c;
  }
  // Each atom is named where a few are missing (or at information level
  // full); a chain or a file's hydrogens missing are counted in one line.
  constexpr size_t kNamed = 10;
  if (missing.size() <= kNamed || inflev() >= 4)
    for (int a : missing) wrnmsg("@_Missing coordinates for " + adescr(a) + ".");
  else
    wrnmsg("Missing coordinates for " + plural(int(missing.size()), "backbone atom") +
           ": their groups make no hydrogen bond.");
  // With no valid residue nothing is displayed and ss is left untouched, though the warnings above
  // have been given.
  if (!any) return;
  if (nplaced > 0 && print)
    putlin(2, "Amide hydrogens of " + plural(nplaced, "residue") +
                  " without coordinates placed from the backbone, 1 A from N opposite the carbonyl oxygen of the "
                  "residue before (as DSSP places them; a flexible read places every hydrogen).");

  // Display columns: every valid residue and at most three others after it.
  std::vector<int> cols;
  std::string seq;
  // Starting at 0 lets up to three residues ahead of the first valid one be shown too, each as a
  // dot.
  int lastv = 0;
  for (int r = 1; r <= nr; ++r) {
    if (valid[size_t(r)]) {
      cols.push_back(r);
      seq += rcode(d.rnam(r));
      lastv = r;
    } else if (r <= lastv + 3) {
      cols.push_back(r);
      seq += '.';
    }
  }
  const int ncol = int(cols.size());
  // seq is already in display order, one letter per column, unlike the other strings, which are in
  // residue order and go through shown. The padding only evens out the lengths.
  seq.resize(size_t(nr), ' ');
  // Columns that do not fit the output line are shown in blocks, each with
  // its own rulers; a display that fits keeps one block and plain rulers.
  const std::vector<std::pair<int, int>> parts = columns::blocks(ncol, kDisplayWidth);
  const std::string blank11(11, ' ');
  const int margin = parts.size() > 1 ? int(blank11.size()) : 0;
  // The eleven columns of the label are either blanks put in front here or a margin handed to
  // columns::ruler, never both.
  auto ruler = [&](const std::pair<int, int>& b) {
    const std::string r = columns::ruler(
        b.first, b.second, margin, [&](int c) { return d.ir(cols[idx(c)]); },
        [&](int c) { return seq[idx(c)] == '.'; });
    return blank11.substr(size_t(margin)) + r;
  };
  const bool report = print && !psipred;
  if (report) putlin(2, ruler(parts.front()));

  Hbonds hb(bc, bn, nmin);

  // Bridges, stored at the lower residue in two partner slots.
  std::vector<std::array<int, 2>> slot(size_t(nr) + 1, {0, 0});
  // The sign of partner carries the direction, positive for parallel and negative for
  // antiparallel, and 0 marks a free slot. A third bridge is dropped with a warning.
  auto store = [&](int i, int partner) {
    auto& s = slot[size_t(i)];
    if (s[0] == 0) {
      s[0] = partner;
    } else if (s[1] == 0) {
      s[1] = partner;
    } else {
      wrnmsg("More than two bridges for " + textio::fmta(d.rnam(i), 5) + " " + intp(d.ir(i)) + ".");
    }
  };
  for (int i = 1; i < nr; ++i)
    for (int j = i + 1; j <= nr; ++j) {
      const bool ii = i > 1 && i < nr, jj = j > 1 && j < nr;
      // Parallel bridge: one residue is bonded to both neighbours of the other, as in i-1 to j and
      // j to i+1, or the same with i and j exchanged.
      if ((ii && hb(i - 1, j) && hb(j, i + 1)) || (jj && hb(j - 1, i) && hb(i, j + 1))) store(i, j);
      // Antiparallel bridge: i and j are bonded to each other both ways, or the residues around
      // them are, i-1 with j+1 and j-1 with i+1.
      if ((hb(i, j) && hb(j, i)) || (ii && jj && hb(i - 1, j + 1) && hb(j - 1, i + 1))) store(i, -j);
    }

  // Ladders: runs of consecutive bridges.
  std::vector<Ladder> lad;
  for (int i = 1; i <= nr; ++i)
    for (int k = 0; k < 2; ++k) {
      int& first = slot[size_t(i)][size_t(k)];
      if (first == 0) continue;
      const int j = std::abs(first), kind = first > 0 ? 1 : -1;
      // Used bridges are cleared, here and along the run, so each one goes into a single ladder
      // and the scan does not start again inside it.
      first = 0;
      int t = 1, last = j;
      for (;; ++t) {
        // The partner moves up with i in a parallel ladder and down in an antiparallel one.
        // Example: bridges 5 to 20, 6 to 19 and 7 to 18, all antiparallel, give start 5, end 7,
        // low 18, high 20.
        const int target = j + kind * t;
        if (i + t > nr || target > nr || target < 1) break;
        auto& s = slot[size_t(i + t)];
        int* hit = std::abs(s[0]) == target ? &s[0] : std::abs(s[1]) == target ? &s[1] : nullptr;
        if (!hit) break;
        *hit = 0;
        last = target;
      }
      lad.push_back({i, i + t - 1, std::min(j, last), std::max(j, last), kind, 0, {}});
    }

  // Ladders linked by a bulge become one.
  for (bool merged = true; merged;) {
    // Only neighbours in the list are compared, and a merge makes new neighbours, so the pass is
    // repeated until nothing merges.
    merged = false;
    for (size_t l = 0; l + 1 < lad.size(); ++l) {
      Ladder& a = lad[l];
      const Ladder& b = lad[l + 1];
      if (a.kind != b.kind) continue;
      const int g1 = b.start - a.end;
      int g2 = b.low - a.high;
      const bool after = g2 >= 0;
      if (!after) g2 = a.low - b.high;
      // One strand may advance by up to 2 and the other by up to 5. Example: parallel 3-5 with
      // 20-22 and 6-8 with 25-27 have g1 = 1 and g2 = 3; they become 3-8 with 20-27, and residues
      // 23 and 24 are marked as bulges. Overlapping strands give a negative g2 and stay apart.
      if (!((g1 >= 1 && g1 <= 2 && g2 >= 1 && g2 <= 5) || (g1 >= 3 && g1 <= 5 && g2 >= 1 && g2 <= 2))) continue;
      for (int r = a.end + 1; r < b.start; ++r) a.bulge.push_back(r);
      const int lo = after ? a.high : b.high, hi = after ? b.low : a.low;
      for (int r = lo + 1; r < hi; ++r) a.bulge.push_back(r);
      a.bulge.insert(a.bulge.end(), b.bulge.begin(), b.bulge.end());
      a.start = std::min(a.start, b.start), a.end = std::max(a.end, b.end);
      a.low = std::min(a.low, b.low), a.high = std::max(a.high, b.high);
      // Everything needed from b has to be copied into a before this, since the erase shifts the
      // next ladder into its place.
      lad.erase(lad.begin() + std::ptrdiff_t(l + 1));
      merged = true;
    }
  }

  // Sheets: ladders sharing residues.
  auto meets = [](int a1, int a2, int b1, int b2) { return a1 <= b2 && b1 <= a2; };
  auto linked = [&](const Ladder& a, const Ladder& b) {
    return meets(a.start, a.end, b.start, b.end) || meets(a.start, a.end, b.low, b.high) ||
           meets(a.low, a.high, b.start, b.end) || meets(a.low, a.high, b.low, b.high);
  };
  int nsheet = 0;
  for (auto& l : lad) {
    if (l.sheet) continue;
    l.sheet = ++nsheet;
    // The sheet grows until a full pass adds no ladder, because one that joins late can link
    // others already passed over.
    for (bool grew = true; grew;) {
      grew = false;
      for (auto& m : lad)
        if (!m.sheet)
          for (const auto& o : lad)
            if (o.sheet == nsheet && linked(m, o)) {
              m.sheet = nsheet;
              grew = true;
              break;
            }
    }
  }
  std::string sheet(size_t(nr), ' ');
  for (const auto& l : lad) {
    // Letters repeat after 26 sheets, so the 27th is A again.
    const char c = char('A' + (l.sheet - 1) % 26);
    for (int r = l.start; r <= l.end; ++r) sheet[idx(r)] = c;
    for (int r = l.low; r <= l.high; ++r) sheet[idx(r)] = c;
  }

  // Bridge lines: ladder letters in sheet order.
  std::string bridge[2] = {std::string(size_t(nr), ' '), std::string(size_t(nr), ' ')};
  std::vector<size_t> order(lad.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // The stable sort keeps ladders of one sheet in their order along the chain, which makes the
  // letters below run on without gaps within a sheet.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lad[a].sheet < lad[b].sheet; });
  for (size_t p = 0; p < order.size(); ++p) {
    const Ladder& l = lad[order[p]];
    // Lower case marks parallel ladders and upper case antiparallel ones; the letter advances with
    // every ladder whatever its kind.
    const char c = char((l.kind > 0 ? 'a' : 'A') + int(p % 26));
    for (int s = 0; s < 2; ++s) {
      const int lo = s == 0 ? l.start : l.low, hi = s == 0 ? l.end : l.high;
      auto clear = [&](const std::string& line) {
        for (int r = lo; r <= hi; ++r)
          if (line[idx(r)] != ' ') return false;
        return true;
      };
      // Each strand goes on the first line if its whole range is free there, otherwise on the
      // second. When both are taken it overwrites the second line, with a warning except in
      // psipred mode.
      std::string* line = &bridge[1];
      if (clear(bridge[0])) {
        line = &bridge[0];
      } else if (!clear(bridge[1]) && !psipred) {
        wrnmsg("Overlapping ladders.");
      }
      for (int r = lo; r <= hi; ++r) {
        const bool bulge = mode != kClassic && std::find(l.bulge.begin(), l.bulge.end(), r) != l.bulge.end();
        (*line)[idx(r)] = bulge ? '-' : c;
      }
    }
  }

  // n-turns and helices.
  std::string turn[3] = {std::string(size_t(nr), ' '), std::string(size_t(nr), ' '), std::string(size_t(nr), ' ')};
  for (int i = 1; i <= nr; ++i)
    for (int n = 3; n <= 5; ++n) {
      if (i + n > nr || !hb(i, i + n)) continue;
      std::string& t = turn[n - 3];
      // Example: a bond from 10 to 14 writes > at 10, 4 at 11 to 13 and < at 14. A further bond
      // from 14 to 18 then turns the < at 14 into X, an end and a start at once. Digits fill
      // blanks only, so they never cover these marks.
      t[idx(i)] = t[idx(i)] == '<' ? 'X' : '>';
      for (int k = i + 1; k < i + n; ++k)
        if (t[idx(k)] == ' ') t[idx(k)] = char('0' + n);
      t[idx(i + n)] = t[idx(i + n)] == '>' ? 'X' : '<';
    }
  std::string helix(size_t(nr), ' ');
  // The order sets the priority, as later letters overwrite earlier ones: H over G over I.
  for (int n : {5, 3, 4}) {
    const std::string& t = turn[n - 3];
    const char c = n == 5 ? 'I' : n == 3 ? 'G' : 'H';
    auto starts = [&](int i) { return t[idx(i)] == '>' || t[idx(i)] == 'X'; };
    // A helix needs two turns starting at consecutive residues and covers n residues from the
    // second start. Example: 4-turns from 9 and 10 write H at 10 to 13.
    for (int i = 2; i <= nr; ++i)
      if (starts(i - 1) && starts(i))
        for (int k = i; k < i + n && k <= nr; ++k) helix[idx(k)] = c;
  }

  // Chirality of the CA trace and bends.
  std::string chir(size_t(nr), ' '), bend(size_t(nr), ' ');
  if (mode == kClassic || mode == kNormal || mode == kPdb)
    for (int i = 2; i <= nr - 2; ++i) {
      const int a1 = bca[size_t(i - 1)], a2 = bca[size_t(i)], a3 = bca[size_t(i + 1)], a4 = bca[size_t(i + 2)];
      if (!a1 || !a2 || !a3 || !a4) continue;
      int count = 0;
      for (int k = 1; k <= d.nsstr; ++k) {
        const int s = d.isstr(k);
        if (tor(xyz(a1, s), xyz(a2, s), xyz(a3, s), xyz(a4, s)) > 0.0) ++count;
      }
      // The sign is decided by majority over the selected structures, and a tie counts as +: 5
      // positive torsions out of 10 give +, 4 give -.
      chir[idx(i)] = float(count) < 0.5f * float(d.nsstr) ? '-' : '+';
    }
  if (mode == kClassic || mode == kNormal)
    for (int i = 3; i <= nr - 2; ++i) {
      bool ok = true;
      for (int k = i - 2; k <= i + 2; ++k) ok = ok && bca[size_t(k)] != 0;
      if (!ok) continue;
      int count = 0;
      for (int k = 1; k <= d.nsstr; ++k) {
        const int s = d.isstr(k);
        const double *p0 = xyz(bca[size_t(i - 2)], s), *p1 = xyz(bca[size_t(i)], s), *p2 = xyz(bca[size_t(i + 2)], s);
        double ab = 0, aa = 0, bb = 0;
        for (int x = 0; x < 3; ++x) {
          const double u = p1[x] - p0[x], v = p2[x] - p1[x];
          ab += u * v, aa += u * u, bb += v * v;
        }
        // The angle between the two CA steps is compared through its cosine, multiplied out so
        // that no division is needed; a smaller cosine is a sharper turn. A step of zero length
        // gives 0 < 0 and is no bend.
        if (ab < std::sqrt(aa) * std::sqrt(bb) * 0.3420201433256688) ++count;
      }
      if (count >= nmin) bend[idx(i)] = mode == kClassic ? 'S' : 's';
    }

  // Summary letters; later rules win.
  std::string sum(size_t(nr), ' ');
  for (int i = 1; i <= nr; ++i) {
    char& s = sum[idx(i)];
    if (bend[idx(i)] != ' ') s = bend[idx(i)];
    for (int n = 3; n <= 5; ++n)
      if (turn[n - 3][idx(i)] == char('0' + n)) {
        if (mode == kClassic) s = 'T';
        else if (mode == kNormal || mode == kPdb) s = 't';
      }
    if (helix[idx(i)] == 'I') s = 'I';
    if (helix[idx(i)] == 'G') s = 'G';
    const char sh = sheet[idx(i)];
    if (sh != ' ')
      s = (i > 1 && sheet[idx(i - 1)] == sh) || (i < nr && sheet[idx(i + 1)] == sh) ? 'E' : 'B';
    if (helix[idx(i)] == 'H') s = 'H';
  }

  if (mode == kPdb) {
    if (ss) {
      ss->chir = chir;
      ss->summary = sum;
      for (int k = 0; k < 3; ++k) ss->rows[k] = turn[k];
    }
    return;
  }
  if (mode == kSimple)
    for (char& c : sum) c = c == 'G' ? '3' : c == 'I' ? '5' : c == 'B' ? 'b' : c == 'E' ? 'B' : c;
  // Picks the display columns out of a string in residue order, then pads to nr so that each row
  // can be cut at the same block positions.
  auto shown = [&](const std::string& line) {
    std::string out;
    seqaa(line, cols, ncol, out);
    out.resize(size_t(nr), ' ');
    return out;
  };
  if (psipred) {
    translt_psi(" tT35bBHEIGsS", "CCCHCEEHECHCC", 13, sum, nr);
    // One string of a letter per residue, written whole on one line.
    putwhole(2, shown(sum));
    return;
  }
  const bool simple = mode == kSimple;
  auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
  // The lines of the display, decided once for the whole molecule so that
  // every block holds the same lines. A bridge or turn label carries its
  // number as an argument of the message.
  struct Row {
    std::string head;
    int number;
    std::string tail, text;
  };
  std::vector<Row> rows;
  // In simple mode a row that is blank over the whole molecule is left out; the other modes keep
  // it.
  auto opt = [&](const std::string& head, int number, const std::string& tail, const std::string& line) {
    const std::string t = shown(line);
    if (!simple || !blank(t)) rows.push_back({head, number, tail, t});
  };
  opt("Sheet    : ", 0, "", sheet);
  opt("Bridge", 2, "  : ", bridge[1]);
  opt("Bridge", 1, "  : ", bridge[0]);
  if (!simple) {
    rows.push_back({"Chirality: ", 0, "", shown(chir)});
    rows.push_back({"Bend     : ", 0, "", shown(bend)});
  }
  for (int n = 5; n >= 3; --n)
    if (!simple || !blank(turn[n - 3])) rows.push_back({"", n, "-turn   : ", shown(turn[n - 3])});
  rows.push_back({"Summary  : ", 0, "", shown(sum)});
  rows.push_back({"Sequence : ", 0, "", seq});
  for (size_t k = 0; k < parts.size(); ++k) {
    const auto& b = parts[k];
    // The first block has no ruler here because it was already printed before the bridge search.
    if (k > 0) {
      putlin(2, " ");
      putlin(2, ruler(b));
    }
    for (const Row& r : rows) {
      const std::string label = r.head + (r.number > 0 ? intp(r.number) : "") + r.tail;
      putlin(2, label_line(label, r.text.substr(idx(b.first), size_t(b.second - b.first + 1))));
    }
    putlin(2, ruler(b));
  }
}

// The rows are blanked first because dssp can return without filling them, as when no residue is
// valid. The final resize cuts or pads from one character per residue of the molecule to the nres
// the caller expects.
void dssp_ss(int nmin, int nres, SsData& ss) {
  ss.chir = ss.summary = std::string(size_t(std::max(nres, 0)), ' ');
  for (auto& r : ss.rows) r = ss.summary;
  // A file of the current coordinates alone (no structure selected) is still
  // written, without secondary-structure records.
  if (telvadata.nsstr < 1) return;
  dssp(nmin, 5, &ss);
  for (std::string* s : {&ss.chir, &ss.summary, &ss.rows[0], &ss.rows[1], &ss.rows[2]})
    s->resize(size_t(std::max(nres, 0)), ' ');
}
