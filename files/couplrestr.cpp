// Scalar-coupling restraint files and the vicinal-pair test.
#include "files/couplrestr.h"

#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/passedover.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

using textio::addcol;
using textio::fmta;
using textio::fmtex;
using textio::fmtfx;
using textio::fmtiw;

// Only the first character decides; whether the whole word is a number is left to readint at the
// call.
bool numeric_start(const std::string& w) {
  return !w.empty() && std::string("-+0123456789").find(w[0]) != std::string::npos;
}

bool bonded(int a, int b) {
  const Telvadata& t = telvadata;
  for (int j = 1; j <= t.nbond(a); ++j)
    if (t.ibond(j, a) == b) return true;
  return false;
}

// The first atom named `name` coupled to atom a: after it upwards, then
// before it downwards; 0 when none.
int coupled_by_name(int a, const std::string& name) {
  // Both names are trimmed of trailing blanks before they are compared, the wanted one after a cut
  // to the five characters of a name.
  const Telvadata& t = telvadata;
  std::string want = textio::rtrim(textio::cut(name, 5));
  for (int b = a + 1; b <= t.na; ++b)
    if (textio::rtrim(t.anam(b)) == want && coupld(a, b)) return b;
  for (int b = a - 1; b >= 1; --b)
    if (textio::rtrim(t.anam(b)) == want && coupld(a, b)) return b;
  return 0;
}

}  // namespace

// The pair is put in order, then tested against the unit that holds the later atom: the first atom
// must be bonded to one axis atom of that unit and the later one to the other, which makes the
// path a - axis - axis - b. The arguments are copies, so the caller's order stays as it was.
bool coupld(int a, int b) {
  const Telvadata& t = telvadata;
  if (a <= 0 || b <= 0) return false;
  sorta(a, b);
  int d = t.iaunit(b);
  // An atom outside units 1 to nd has no axis to test, and d must be in range before it indexes
  // ida.
  if (d < 1 || d > t.nd) return false;
  return bonded(a, t.ida(2, d)) && bonded(b, t.ida(3, d));
}

// Each line is brought to one layout of words: residue number, residue name and atom of the first
// partner (0 to 2), the same of the second (3 to 5), constant, tolerance, weight and three Karplus
// coefficients (6 to 11). Entries are appended behind those already held. In mode 0 a pair that is
// not coupled ends the read, in mode 1 it is warned of and skipped, in other modes skipped.
void getcco(std::istream& in, int mode) {
  const passedover::ReadScope indexed;
  Telvadata& t = telvadata;
  const int base = t.ncco;
  int nacc = 0, lnum = 0, res1 = 0;
  std::string rnam1;
  std::string line;
  // Used on every error exit: t.ncco is set only after the last line, so the restraints held
  // before the call remain the counted ones.
  auto fail = [&]() {
    textcheck::cannotread(lnum, line);
    alocco(base, 0);
  };
  while (textio::getline(in, line, 200)) {
    ++lnum;
    textio::uncomment(line);
    std::vector<std::string> w = textio::split(line, 12);
    if (w.empty()) continue;
    // Words put in for a residue the line leaves out, so that a fault names
    // the line's own field.
    int off = 0;
    // Example: "HN HA 7.5" gets two blank words twice, so off is 4 and the constant, at index 6,
    // is named field 3 as the user sees it.
    auto place = [&](size_t i) { return "field " + std::to_string(int(i) + 1 - off); };
    auto bad = [&](const char* name, size_t i, const char* expected) {
      textcheck::badfield(name, place(i), i < w.size() ? w[i] : std::string(), expected);
      fail();
    };
    // Tested before numeric_start, which does not know '*' and would take such a field for an atom
    // name under the previous residue.
    if (textio::stars(w[0])) return bad("the first residue number", 0, "a whole number");
    if (!numeric_start(w[0])) {
      w.insert(w.begin(), 2, std::string());
      off = 2;
      if (w.size() > 12) w.resize(12);
    } else {
      // res1 and rnam1 outlive the line: later lines that start with an atom name use them.
      if (!textio::readint(w[0], res1)) return bad("the first residue number", 0, "a whole number");
      if (w.size() < 2) return bad("the first residue name", 1, "a residue name");
      rnam1 = textio::cut(w[1], 5);
    }
    // A residue number and name alone only set the residue for the lines that follow.
    if (w.size() == 2) continue;
    if (textio::rtrim(rnam1).empty()) {
      textcheck::badfield("the residue of the first atom", "fields 1 and 2", "",
                          "a line that starts with the residue number and name");
      return fail();
    }
    if (w.size() < 5) return bad(w.size() == 3 ? "the second atom" : "the coupling constant", w.size(),
                                 w.size() == 3 ? "an atom name or a residue number" : "a finite number");
    if (textio::stars(w[3])) return bad("the second residue number", 3, "a whole number");
    bool second = numeric_start(w[3]);
    int res2 = 0;
    std::string rnam2;
    if (second) {
      if (!textio::readint(w[3], res2)) return bad("the second residue number", 3, "a whole number");
      rnam2 = textio::cut(w[4], 5);
    } else {
      w.insert(w.begin() + 3, 2, std::string());
      off += 2;
      if (w.size() > 12) w.resize(12);
    }
    if (w.size() < 7) return bad(w.size() == 5 ? "the second atom name" : "the coupling constant", w.size(),
                                 w.size() == 5 ? "an atom name" : "a finite number");
    // The slot is counted only once its line is accepted, so a skipped line leaves it to the next
    // one.
    int n = base + nacc + 1;
    alocco(n, 1000);
    // A residue the read of the molecule passed over is named with the cause.
    int r1 = passedover::lacks(res1, rnam1, mode) ? 0 : iresid(res1, rnam1, mode);
    if (haverr()) return fail();
    int a1 = r1 > 0 ? iatom(textio::cut(w[2], 5), r1, mode) : 0;
    if (haverr()) return fail();
    if (a1 == 0) {
      skipnote::add("coupling", " skipped", std::to_string(lnum));
      continue;
    }
    int a2 = 0;
    if (second) {
      int r2 = passedover::lacks(res2, rnam2, mode) ? 0 : iresid(res2, rnam2, mode);
      if (haverr()) return fail();
      a2 = r2 > 0 ? iatom(textio::cut(w[5], 5), r2, mode) : 0;
      if (haverr()) return fail();
    } else {
      a2 = coupled_by_name(a1, w[5]);
      // No atom of that name three bonds from the first: often a mistyped
      // residue number, which must not vanish from the file without a word.
      if (a2 == 0 && mode == 0) {
        std::string first = adesc(a1);
        squeze(first);
        return bad("the second atom name", 5, ("the name of an atom scalar coupled to " + first).c_str());
      }
      if (a2 == 0 && mode == 1)
        wrnmsg("No atom " + strq(textio::cut(w[5], 5)) + " is scalar coupled to " + strp(adesc(a1)) + ".");
    }
    if (a2 == 0) {
      skipnote::add("coupling", " skipped", std::to_string(lnum));
      continue;
    }
    if (!coupld(a1, a2)) {
      // Said in the look-up modes that print it: a message's atom names
      // take print-argument slots that only printing frees.
      auto text = [&] { return "Atoms " + strp(adesc(a1)) + " and " + strp(adesc(a2)) + " are not scalar coupled."; };
      if (mode == 0) {
        errmsg(text());
        return fail();
      }
      if (mode == 1) wrnmsg(text());
      skipnote::add("coupling", " skipped", std::to_string(lnum));
      continue;
    }
    // coupld ordered only its own copies; the stored pair needs its own sorting.
    sorta(a1, a2);
    t.iccoa(1, n) = a1, t.iccoa(2, n) = a2;
    // Defaults for the fields a line may leave out at its end.
    t.tolcco(n) = 2.0, t.weicco(n) = 1.0;
    t.ckar(1, n) = t.ckar(2, n) = t.ckar(3, n) = 0.0;
    t.ccosel(n) = true;
    if (!textio::readreal(w[6], t.cco(n))) return bad("the coupling constant", 6, "a finite number");
    if (!quantity::check(quantity::kValue, t.cco(n))) return fail();
    if (w.size() > 7 && !textio::readreal(w[7], t.tolcco(n))) return bad("the tolerance", 7, "a finite number");
    if (w.size() > 7 && !quantity::check(quantity::kTolerance, t.tolcco(n))) return fail();
    if (w.size() > 8 && !textio::readreal(w[8], t.weicco(n))) return bad("the weight", 8, "a finite number");
    if (w.size() > 8 && !quantity::check(quantity::kWeight, t.weicco(n))) return fail();
    static const char* const karplus[] = {"the Karplus coefficient A", "the Karplus coefficient B",
                                          "the Karplus coefficient C"};
    // Coefficients may stop early: with ten words only A is read, and B and C stay 0.
    for (int k = 1; k <= 3; ++k) {
      if (int(w.size()) <= 8 + k) break;
      if (!textio::readreal(w[size_t(8 + k)], t.ckar(k, n))) return bad(karplus[k - 1], size_t(8 + k), "a finite number");
      if (!quantity::check(quantity::kValue, t.ckar(k, n))) return fail();
    }
    ++nacc;
  }
  t.ncco = base + nacc;
  alocco(t.ncco, 0);
}

// Writes the selected restraints only, with both residues in full on each line, and returns how
// many were written.
int putcco(std::ostream& out, bool karplus) {
  const Telvadata& t = telvadata;
  int count = 0;
  for (int i = 1; i <= t.ncco; ++i) {
    if (!t.ccosel(i)) continue;
    ++count;
    int a = t.iccoa(1, i), b = t.iccoa(2, i);
    int ra = t.iar(a), rb = t.iar(b);
    // The file is read word by word: a number wider than its columns is
    // written whole, and each keeps a blank before it.
    std::string l = fmtiw(t.ir(ra), 4) + " " + fmta(t.rnam(ra), 5) + fmta(t.anamo(a), 5);
    addcol(l, fmtiw(t.ir(rb), 4));
    l += " ";
    l += fmta(t.rnam(rb), 5);
    l += fmta(t.anamo(b), 5);
    addcol(l, fmtfx(t.cco(i), 8, 2));
    addcol(l, fmtfx(t.tolcco(i), 8, 2));
    // A weight of 1 can be left out because getcco assumes it, but not before Karplus
    // coefficients, which are found by their position after it.
    if (karplus || t.weicco(i) != 1.0) addcol(l, fmtex(t.weicco(i), 10, 2));
    if (karplus)
      for (int k = 1; k <= 3; ++k) addcol(l, fmtfx(t.ckar(k, i), 8, 2));
    out << l << '\n';
  }
  return count;
}
