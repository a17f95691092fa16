// The selection language: words of names, keywords, saved selections and
// residue ranges combined left to right into a mask over atoms or torsion
// angles.
#include "model/selection.h"

#include <climits>
#include <cmath>
#include <vector>

#include "mervol/expr.h"
#include "mervol/numutil.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"
#include "model/ranges.h"
#include "model/selectdata.h"
#include "model/telvadata.h"

namespace {

constexpr size_t kSelLen = 200;
// Taken through float, the limit is slightly above the double 1e20, so a value stored as a
// single-precision 1e20 still lies within it.
const double kShiftCap = double(1e20f);

// The words of a selection text cut to 200 characters.
std::vector<std::string> words_of(const std::string& text) {
  std::string t = text.substr(0, std::min(text.size(), kSelLen));
  std::vector<std::string> w;
  size_t i = 0;
  // Blanks, tabs and other control characters separate words. The unsigned casts keep bytes above
  // 127 inside a word, where a signed char would compare as negative.
  for (;;) {
    while (i < t.size() && static_cast<unsigned char>(t[i]) <= 32) ++i;
    if (i >= t.size()) break;
    size_t b = i;
    while (i < t.size() && static_cast<unsigned char>(t[i]) > 32) ++i;
    w.push_back(t.substr(b, i - b));
  }
  return w;
}

bool starts(const std::string& w, const char* p) { return w.rfind(p, 0) == 0; }

// The term being collected between operator words.
struct Term {
  // Indexed from 1, with entry 0 unused. name and res start empty and each matching word adds to
  // them; filt starts full and each filter word takes away from it.
  std::vector<char> name, filt, res;
  // True until a word of that kind is seen, so that a term of residues alone is not held back by
  // its empty name flags, and the reverse.
  bool allnames = true, allres = true;
  void start(int n, int nr) {
    name.assign(n + 1, 0);
    filt.assign(n + 1, 1);
    res.assign(nr + 1, 0);
    allnames = allres = true;
  }
};

// Evaluates one selection text. run gathers words in term_ until an operator or the end of the
// text, then finish folds the term into mask_. There is no precedence: "HA + HB - 5" means (HA or
// HB) without residue 5.
class Evaluator {
 public:
  Evaluator(DArr<bool>& mask, int mode) : d_(telvadata), mask_(mask), mode_(mode) {
    n_ = mode == 1 ? d_.na : d_.nd;
  }

  bool run(const std::string& text) {
    std::vector<std::string> w = words_of(text);
    mask_.alloc(n_);
    if (w.empty() || (w.size() == 1 && w[0] == "*")) {
      mask_.fill(true);
      return true;
    }
    term_.start(n_, d_.nr);
    // The first term overwrites whatever the mask holds.
    char op = '=';
    // Any value from 1 up means that no random subset is drawn.
    frac_ = 2.0;
    // The loop runs one step past the last word; the empty word it sees there closes the last
    // term.
    for (size_t k = 0; k <= w.size(); ++k) {
      const std::string word = k < w.size() ? w[k] : std::string();
      // Recognised as the last word only. The fraction is used when the last term is finished, so
      // it thins the whole combined mask and not just that term.
      if (k + 1 == w.size() && starts(word, "random=")) {
        int flag = 0;
        frac_ = reva(word.substr(7, 193), flag);
        if (flag != 0) return false;
        continue;
      }
      // An operator must stand alone as a word: "-" subtracts, while "-3" goes on to addword and
      // is read as a residue number.
      if (word.empty() || word == "=" || word == "+" || word == "-" || word == "/" || word == "!") {
        // An operator at the very start has no term to finish; it only sets how the first term is
        // applied, so "! PSEUDO" selects all but the pseudo atoms.
        if (k > 0) finish(op);
        if (word.empty()) return true;
        term_.start(n_, d_.nr);
        op = word[0];
        continue;
      }
      // On failure the mask already holds the terms finished so far.
      if (!addword(word)) return false;
    }
    return true;
  }

 private:
  int res(int i) const { return mode_ == 1 ? d_.iar(i) : d_.idr(i); }
  bool atomok(int a) const { return a >= 1 && a <= d_.na; }
  // The -1 for an index outside the atom table matches no element, so callers can pass 0 or na + 1
  // unchecked. Pseudo atoms have element 0 and stay distinct from it.
  int el(int a) const { return atomok(a) ? d_.iael(a) : -1; }
  int heavyel(int i) const { return el(d_.iah(i)); }

  // The order of the tests decides what a word means: a keyword hides a saved selection of the
  // same name, and a saved selection hides an atom or angle name.
  bool addword(const std::string& w) {
    if (mode_ == 1 && (starts(w, "shift=") || starts(w, "tolerance="))) return filter(w);
    if (keyword(w)) {
      term_.allnames = false;
      return true;
    }
    const char c = w[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '?') {
      term_.allnames = false;
      if (!saved(w)) names(w, false);
      return true;
    }
    if (c == '~') {
      term_.allnames = false;
      names(w.substr(1), true);
      return true;
    }
    if (c == '&') {
      term_.allnames = false;
      std::string p = w.substr(1);
      for (int i = 1; i <= n_; ++i) {
        // The type index is checked before attyp is read. For torsion angles '&' matches the plain
        // name, which reaches angles whose name is also a keyword or a saved selection.
        bool m = mode_ == 1 ? d_.iatyp(i) >= 1 && d_.iatyp(i) <= d_.nattyp && match(d_.attyp(d_.iatyp(i)), p)
                            : match(d_.dnam(i), p);
        if (m) term_.name[i] = 1;
      }
      return true;
    }
    return residues(w);
  }

  // "shift=" and "tolerance=" keep the atoms whose value in shift list 1 lies
  // in the range.
  bool filter(const std::string& w) {
    bool tol = starts(w, "tolerance=");
    double lo = -kShiftCap, hi = kShiftCap;
    bool err = false;
    ranger(w.substr(tol ? 10 : 6), lo, hi, err);
    if (err) return false;
    // Without a shift list that covers all atoms, no atom passes the filter.
    bool have = d_.iprot.allocated() && d_.iprot.extent(1) >= d_.na;
    for (int i = 1; i <= n_; ++i) {
      // Several filters in one term narrow each other: an atom dropped by one is not brought back
      // by the next.
      if (!term_.filt[i]) continue;
      bool keep = false;
      if (have && d_.iprot(i, 1) > 0) {
        double v = tol ? d_.dshift(i, 1) : d_.shift(i, 1);
        keep = lo <= v && v <= hi;
      }
      term_.filt[i] = keep;
    }
    return true;
  }

  void names(const std::string& pat, bool libname) {
    for (int i = 1; i <= n_; ++i) {
      const std::string& nm = mode_ == 1 ? (libname ? d_.anaml(i) : d_.anam(i))
                                         : (libname ? d_.dnaml(i) : d_.dnam(i));
      if (match(nm, pat)) term_.name[i] = 1;
    }
  }

  bool saved(const std::string& w) {
    const Selectdata& s = selectdata;
    // The saved flags are read for all n_ items, so the store must have been filled for the
    // current molecule.
    if (s.slinit || w.size() > 20) return false;
    int ns = mode_ == 1 ? s.nasl : s.ndsl;
    for (int k = 1; k <= ns; ++k) {
      if ((mode_ == 1 ? s.aslnam(k) : s.dslnam(k)) != w) continue;
      for (int i = 1; i <= n_; ++i)
        if (mode_ == 1 ? s.asl(i, k) : s.dsl(i, k)) term_.name[i] = 1;
      return true;
    }
    return false;
  }

  bool residues(const std::string& w) {
    // Set before matching, so a pattern that fits no residue leaves the term empty instead of
    // unrestricted.
    term_.allres = false;
    const int nr = d_.nr;
    auto& rf = term_.res;
    // The fixed words come before the general "@" pattern, which would take them as residue names.
    // With residues numbered 1, 2, 3, 10, 11, "@first" flags entries 1 and 4 and "@last" entries 3
    // and 5, while "@FIRST" flags only entry 1.
    if (w == "@FIRST") {
      if (nr >= 1) rf[1] = 1;
    } else if (w == "@first") {
      if (nr >= 1) rf[1] = 1;
      for (int r = 2; r <= nr; ++r)
        if (d_.ir(r) != d_.ir(r - 1) + 1) rf[r] = 1;
    } else if (w == "@LAST") {
      if (nr >= 1) rf[nr] = 1;
    } else if (w == "@last") {
      if (nr >= 1) rf[nr] = 1;
      for (int r = 1; r <= nr - 1; ++r)
        if (d_.ir(r + 1) != d_.ir(r) + 1) rf[r] = 1;
    } else if (starts(w, "@~")) {
      for (int r = 1; r <= nr; ++r)
        if (match(d_.rnaml(r), w.substr(2))) rf[r] = 1;
    } else if (starts(w, "@")) {
      for (int r = 1; r <= nr; ++r)
        if (match(d_.rnam(r), w.substr(1))) rf[r] = 1;
    } else {
      // The bounds come from the residues themselves, so an open end as in "50.." reaches the
      // highest number present. A list must hold no blanks, since these split words.
      int lo = INT_MAX, hi = INT_MIN;
      for (int r = 1; r <= nr; ++r) lo = std::min(lo, d_.ir(r)), hi = std::max(hi, d_.ir(r));
      DArr<bool> flags;
      bool err = false;
      mrange(w, lo, hi, flags, err);
      if (err) return false;
      for (int r = 1; r <= nr; ++r)
        if (flags(r)) rf[r] = 1;
    }
    return true;
  }

  // Adds the items of a keyword to the name flags; false when the word is
  // no keyword in this mode.
  bool keyword(const std::string& w) {
    const bool atoms = mode_ == 1;
    auto& nf = term_.name;
    auto each = [&](auto pred) {
      for (int i = 1; i <= n_; ++i)
        if (pred(i)) nf[i] = 1;
    };
    auto bonded = [&](int i, auto pred) {
      for (int j = 1; j <= d_.nbond(i); ++j)
        if (pred(d_.ibond(j, i))) return true;
      return false;
    };
    // An item also counts when its iah atom has the element, even if no bond to that atom is
    // listed.
    auto bound = [&](int e) {
      each([&](int i) { return bonded(i, [&](int b) { return el(b) == e; }) || heavyel(i) == e; });
    };
    // Structures lie na columns apart in coo: with na = 500, atom 3 in slot 2 is column 1003. An
    // atom without coordinates has the mark 1e10, far above the 1e8 tested here.
    auto coord = [&](int a, int slot) {
      return a >= 0 && a <= d_.na && d_.coo.allocated() && std::fabs(d_.coo(1, a + d_.na * slot)) < 1e8;
    };
    auto withcoord = [&](int i, bool all) {
      auto ok = [&](int a) {
        if (!coord(a, 0)) return false;
        if (all)
          for (int s = 1; s <= d_.nsstr; ++s)
            if (!coord(a, d_.isstr(s))) return false;
        return true;
      };
      if (atoms) return atomok(i) && ok(i);
      // The atoms the angle's value is computed from: the positions before
      // the chain start (0) and after its end (na+1) stand for the atoms that
      // replace them there.
      for (int j = 1; j <= 4; ++j) {
        int a = d_.ida(j, i);
        if (a == 0) a = d_.ida1;
        else if (a > d_.na) a = d_.ida4;
        if (!atomok(a) || !ok(a)) return false;
      }
      return true;
    };
    auto assigned = [&](int i, int lists) {
      if (!d_.iprot.allocated()) return false;
      // The number of lists asked for is cut to those iprot holds, so the loop stays inside the
      // array.
      lists = std::min(lists, d_.iprot.extent(2));
      for (int j = 1; j <= lists; ++j)
        if (d_.iprot(i, j) > 0) return true;
      return false;
    };

    if (atoms && w == "BB") each([&](int i) { return d_.iarb(i) <= d_.nr; });
    else if (atoms && w == "BACKBONE") {
      // Runs over the angles and marks atoms 2 and 3 of those whose lda lies beyond the atom
      // table.
      for (int k = 1; k <= d_.nd; ++k)
        if (d_.lda(k) > d_.na)
          for (int j = 2; j <= 3; ++j)
            if (atomok(d_.ida(j, k))) nf[d_.ida(j, k)] = 1;
    } else if (w == "HEAVY") {
      // Leaves out pseudo atoms (0), hydrogens (1) and element codes from 200 up. An angle needs
      // four such atoms, so one that refers to a position outside the atom table does not count.
      auto heavy = [&](int a) { return atomok(a) && d_.iael(a) > 1 && d_.iael(a) < 200; };
      if (atoms) each(heavy);
      else each([&](int k) {
        for (int j = 1; j <= 4; ++j)
          if (!heavy(d_.ida(j, k))) return false;
        return true;
      });
    } else if (atoms && w == "AMIDE") each([&](int i) { return el(i) == 7 || (el(i) <= 1 && heavyel(i) == 7); });
    else if (atoms && w == "NH3") {
      auto nh3 = [&](int a) { return el(a) == 7 && d_.numpro(a) == 3; };
      // Element <= 1 takes in pseudo atoms as well as hydrogens, so both come along with their
      // nitrogen.
      each([&](int i) { return nh3(i) || (el(i) <= 1 && atomok(d_.iah(i)) && nh3(d_.iah(i))); });
    } else if (atoms && w == "HYDROXYL") each([&](int i) { return el(i) == 8 || (el(i) <= 1 && heavyel(i) == 8); });
    else if (atoms && w == "PSEUDO") each([&](int i) { return el(i) == 0; });
    else if (atoms && w == "HYDROGEN") each([&](int i) { return el(i) == 1; });
    else if (atoms && w == "CARBON") each([&](int i) { return el(i) == 6; });
    else if (atoms && w == "NITROGEN") each([&](int i) { return el(i) == 7; });
    else if (atoms && w == "OXYGEN") each([&](int i) { return el(i) == 8; });
    else if (atoms && w == "PHOSPHOR") each([&](int i) { return el(i) == 15; });
    else if (atoms && w == "SULFUR") each([&](int i) { return el(i) == 16; });
    else if (atoms && w == "ASSIGNED") each([&](int i) { return assigned(i, 1); });
    else if (atoms && w == "ASSIGNED2") each([&](int i) { return assigned(i, std::max(d_.npkl, 1)); });
    else if (w == "WITHCOORD") each([&](int i) { return withcoord(i, false); });
    else if (w == "WITHCOORDALL") each([&](int i) { return withcoord(i, true); });
    else if (w == "SELECTED") each([&](int i) { return atoms ? d_.asel(i) : d_.dsel(i); });
    else if (w == "RENAMED") each([&](int i) { return atoms ? d_.anam(i) != d_.anaml(i) : d_.dnam(i) != d_.dnaml(i); });
    else if (atoms && w == "HBOUND") each([&](int i) { return bonded(i, [&](int b) { return el(b) == 1; }); });
    else if (atoms && w == "CBOUND") bound(6);
    else if (atoms && w == "NBOUND") bound(7);
    else if (atoms && w == "OBOUND") bound(8);
    else if (atoms && w == "PBOUND") bound(15);
    else if (atoms && w == "SBOUND") bound(16);
    else if (atoms && w == "SELBOUND") each([&](int i) { return bonded(i, [&](int b) { return atomok(b) && mask_(b); }); });
    else if (atoms && (w == "METHYLENE" || w == "METHINE")) {
      const int want = w == "METHYLENE" ? 2 : 1;
      for (int c = 1; c <= d_.na; ++c) {
        // Demanding four bonds keeps out carbons with a double or aromatic bond: an aromatic CH
        // has three neighbours and is no METHINE.
        if (d_.iael(c) != 6 || d_.nbond(c) != 4) continue;
        int nh = 0;
        for (int j = 1; j <= 4; ++j) nh += el(d_.ibond(j, c)) == 1;
        if (nh != want) continue;
        nf[c] = 1;
        for (int j = 1; j <= 4; ++j) {
          int h = d_.ibond(j, c);
          if (el(h) != 1) continue;
          nf[h] = 1;
          if (atomok(d_.iaq(h))) nf[d_.iaq(h)] = 1;
        }
      }
    } else if (w == "METHYL") {
      if (atoms) {
        for (int i = 1; i <= d_.na; ++i) {
          int q = d_.iaq(i);
          // Starts from the hydrogens: their iaq atom must stand for three protons and their heavy
          // atom must be a carbon, which rules out NH3. That test also ensures that iah is a valid
          // index below.
          if (el(i) != 1 || !atomok(q) || d_.numpro(q) != 3 || heavyel(i) != 6) continue;
          nf[i] = nf[d_.iah(i)] = nf[q] = 1;
          if (atomok(d_.iaq(q))) nf[d_.iaq(q)] = 1;
        }
      } else {
        each([&](int k) {
          int a = d_.ida(3, k);
          // Relies on the atom order: the three hydrogens must directly follow the carbon, and the
          // angle's lda must be the last of them.
          if (el(a) != 6 || d_.lda(k) != a + 3) return false;
          for (int j = 1; j <= 3; ++j)
            if (el(a + j) != 1) return false;
          return true;
        });
      }
    } else {
      // Nothing has been flagged at this point, so addword can go on to try the word as something
      // else.
      return false;
    }
    return true;
  }

  void finish(char op) {
    const int nr = d_.nr;
    for (int i = 1; i <= n_; ++i) {
      int r = res(i);
      // Names, filters and residues must all agree: "HA 5..10" is HA within residues 5 to 10. An
      // item whose residue index is outside 1..nr passes only if the term names no residues.
      bool t = (term_.allnames || term_.name[i]) && term_.filt[i] &&
               (term_.allres || (r >= 1 && r <= nr && term_.res[r]));
      bool& m = mask_(i);
      // '=' and '!' discard the mask built so far, while the others combine with it.
      switch (op) {
        case '=': m = t; break;
        case '+': m = m || t; break;
        case '-': m = m && !t; break;
        case '/': m = m && t; break;
        case '!': m = !t; break;
      }
    }
    if (frac_ < 1.0) randomsubset();
  }

  // The :: is needed because this member hides the free function of the same name. Resetting the
  // fraction prevents a second draw.
  void randomsubset() {
    ::randomsubset(mask_, n_, frac_);
    frac_ = 2.0;
  }

  const Telvadata& d_;
  DArr<bool>& mask_;
  int mode_;
  int n_ = 0;
  Term term_;
  double frac_ = 2.0;
};

}  // namespace

// Mode 1 selects atoms and any other value torsion angles. When error is true the mask may be
// partly built.
void select(const std::string& text, DArr<bool>& mask, int mode, bool& error) {
  Evaluator ev(mask, mode);
  error = !ev.run(text);
}
