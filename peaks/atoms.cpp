// The atoms command: option frame and dispatch of its actions, and the
// actions select, count, include, list and substitute.
#include "peaks/atoms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/textio.h"
#include "labelling/labeldata.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/selectdata.h"
#include "model/selection.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "peaks/atoms_actions.h"
#include "peaks/shifts.h"

namespace {

// Runs one atoms command: the dispatcher at the end reads the action, and the chosen handler then
// parses its own options from the same words. The handlers in this namespace turn the selection
// into a mask over atoms 1 to na and test haverr() after both parsing and selecting, so a failed
// step returns before any shared array changes. The mask then goes to the current selection, the
// include flags, the pseudoatom flags or a printed table.
const char* const kSelSpec = "selection=*= save=*=";

using textutil::rtrim;

int countsel(const DArr<bool>& mask) {
  int n = 0;
  for (int a = 1; a <= telvadata.na; ++a) n += mask(a);
  return n;
}

// Residue by residue, the names of the selected atoms (level 4).
void showresidues(const DArr<bool>& mask) {
  const Telvadata& d = telvadata;
  for (int r = 1; r <= d.nr; ++r) {
    std::string names;
    // The atoms of residue r run from ifira(r) to ifira(r + 1) - 1, so ifira needs an entry nr + 1
    // to close the last residue.
    for (int a = d.ifira(r); a < d.ifira(r + 1); ++a)
      if (mask(a)) names.append(" ").append(rtrim(d.anam(a)));
    // The cut counts characters, so a very long list may end in the middle of a name.
    if (names.size() > 200) names.resize(200);
    if (rtrim(names).empty()) continue;
    putlin(4, strn(d.rnam(r), -5) + intn(d.ir(r), 4) + ":" + strp(names));
  }
}

// Shared by select and count, which differ only in store: count leaves asel alone but can still
// save the mask under a name.
void selectcount(Words& par, int& count, bool store) {
  params(par, count, kSelSpec);
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  Telvadata& d = telvadata;
  if (store)
    for (int a = 1; a <= d.na; ++a) d.asel(a) = mask(a);
  std::string save = rtrim(getpar("save"));
  if (!save.empty()) savsel(save, mask, 1);
  // The same level as the lines it prints, so the residue texts are not built when less output is
  // wanted.
  if (inflev() > 3) showresidues(mask);
  putlin(2, intp(countsel(mask)) + " out of " + plural(d.na, "atom") + " selected.");
}

void include(Words& par, int& count) {
  params(par, count, kSelSpec);
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  auto& inc = lab_labeldata.ainclude;
  const int na = telvadata.na;
  // Refilling a short array loses nothing, because the next loop overwrites entries 1 to na; atoms
  // outside the selection become excluded rather than keeping their old flag.
  if (inc.size() < na) inc.assign(na, 1);
  for (int a = 1; a <= na; ++a) inc[a] = mask(a);
  const std::string save = rtrim(getpar("save"));
  if (!save.empty()) savsel(save, mask, 1);
  int n = 0;
  for (int a = 1; a <= inc.size(); ++a) n += inc[a] != 0;
  putlin(2, intp(n) + " out of " + plural(na, "atom") + " included.");
}

// Exponent form with one digit before the point ("  1.23E+04").
std::string expform(double v, int w, int dec) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", dec, v);
  std::string s = buf;
  size_t e = s.find('E');
  int ex = std::atoi(s.c_str() + e + 1);
  char tail[16];
  // The sign is written apart from the digits so that the padding applies to the digits alone: an
  // exponent of -5 gives "E-05".
  std::snprintf(tail, sizeof tail, "E%c%02d", ex < 0 ? '-' : '+', std::abs(ex));
  s = s.substr(0, e) + tail;
  // A number too wide for its field becomes asterisks, which keeps the columns after it in place.
  if (int(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

// Writes text into the line at 1-based column c.
void put(std::string& line, int c, const std::string& text) {
  // Padding comes first because replace needs the target range to exist: five characters at column
  // 17 need a line of at least 21.
  if (line.size() < size_t(c - 1) + text.size()) line.resize(c - 1 + text.size(), ' ');
  line.replace(c - 1, text.size(), text);
}

// Builds one table row by writing fields at fixed columns that must agree with the headings in
// list. Fields without a value stay blank, and arrays that may be absent or too short are checked
// before they are read.
std::string listline(int a) {
  const Telvadata& d = telvadata;
  const auto& L = lab_labeldata;
  std::string line(200, ' ');
  put(line, 1, textio::fmta(adescr(a), 14));
  if (d.anaml(a) != d.anam(a)) put(line, 17, textio::fmta(d.anaml(a), 5));
  if (d.iap(a) >= 1) {
    put(line, 24, textio::fmta(d.anam(d.iap(a)), 5));
  } else if (d.iapg(a) > 0) {
    // Starts one column earlier than the plain name above, so that the name inside the parentheses
    // still lines up at column 24.
    put(line, 23, std::string("(").append(rtrim(d.anam(d.iapg(a)))) + ")");
  }
  if (d.iaq(a) > 0) put(line, 31, textio::fmta(d.anam(d.iaq(a)), 5));
  if (d.iah(a) > 0) put(line, 38, textio::fmta(d.anam(d.iah(a)), 5));
  if (d.arad(a) > 0) put(line, 45, textio::fmtf(d.arad(a), 6, 2));
  put(line, 51, textio::fmtf(d.amass(a), 8, 2));
  if (d.iprot.allocated() && d.iprot(a, 1) > 0) put(line, 59, textio::fmtf(d.shift(a, 1), 8, 3));
  // The order of the tests matters: allocation, then both extents, and only then the element
  // itself.
  if (d.acal.allocated() && d.acal.extent(2) >= 1 && d.acal.extent(1) >= a && d.acal(a, 1) > 0)
    put(line, 67, expform(d.acal(a, 1), 10, 2));
  const auto& pobs = spectradata.pobs;
  // A value of exactly 1.0 is left blank, so only atoms that differ from it stand out.
  if (pobs.allocated() && a <= pobs.extent() && pobs(a) != 1.0) put(line, 77, textio::fmtf(pobs(a), 5, 2));
  if (a <= L.imarker.size() && L.imarker[a] > 0) put(line, 87, textio::fmti(L.imarker[a], 4));
  if (a <= L.alaba.size() && L.alaba[a] > 0) put(line, 97, textio::fmtf(L.alaba[a], 6, 1));
  line.resize(200);
  return line;
}

// Doubles "%" so that names reach the screen as they are.
std::string escape(const std::string& s) {
  std::string t;
  for (char c : s) {
    t += c;
    if (c == '%') t += c;
  }
  return t;
}

void list(Words& par, int& count) {
  params(par, count, "selection=*=");
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  if (countsel(mask) == 0) {
    putlin(2, "No atoms selected.");
    return;
  }
  putlin(2,
         "Atom  Residue   Lib    Stereo Pseudo Heavy  Radius    Mass   Shift     Calib   Marker    "
         "Labelscore");
  for (int a = 1; a <= telvadata.na; ++a)
    if (mask(a)) putlin(2, escape(listline(a)));
}

// Flags the selected atoms that their pseudoatom is to replace. Each call starts from cleared
// flags, so it replaces the earlier choice instead of adding to it.
void substitute(Words& par, int& count) {
  params(par, count, "selection=*= ");
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 1, mask);
  if (haverr()) return;
  const Telvadata& d = telvadata;
  auto& q = spectradata.qasel;
  if (q.extent() < d.na) q.alloc(d.na);
  for (int a = 1; a <= d.na; ++a) q(a) = false;
  for (int a = 1; a <= d.na; ++a) {
    int p = d.iaq(a);
    if (!mask(a) || p <= 0) continue;
    int h = d.iah(a);
    // The range test on h must come before iael(h) is read, since an atom may have no such
    // partner.
    bool cn = h >= 1 && h <= d.na && (d.iael(h) == 6 || d.iael(h) == 7);
    bool aro = d.iatyp(a) >= 1 && d.iatyp(a) <= d.nattyp && rtrim(d.attyp(d.iatyp(a))) == "H_ARO";
    // With numpro(p) of 3 the partner's element decides, with 2 the atom's own type does: a pair
    // is flagged only if its type is H_ARO. Atoms are judged one by one, so a partly selected
    // group is partly flagged.
    q(a) = (d.numpro(p) == 3 && cn) || (d.numpro(p) == 2 && aro);
  }
  int n = 0;
  for (int a = 1; a <= q.extent(); ++a) n += q(a);
  putlin(2, intp(n) + " out of " + plural(d.na, "atom") + " substitued by pseudoatoms.");
}

}  // namespace

void atoms(Words& par, int& count, int len) {
  params(par, count,
         std::string("action=select|count|set|list|stereo|swap|shifts|brovik|calibrate|") +
             "observable|attach|include|substitute=select **");
  if (haverr()) return;
  std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("atoms " + action);
  // There is no final else: an action added to the option list above but not to this chain would
  // be accepted and do nothing.
  if (action == "select" || action == "count") {
    selectcount(par, count, action == "select");
  } else if (action == "include") {
    include(par, count);
  } else if (action == "set") {
    atomset(par, count);
  } else if (action == "list") {
    list(par, count);
  } else if (action == "calibrate") {
    atomcalibrate(par, count);
  } else if (action == "stereo") {
    atomstereo(par, count);
  } else if (action == "swap") {
    atomswap(par, count);
  } else if (action == "shifts") {
    shifts(par, count, len);
  } else if (action == "brovik") {
    atombrovik(par, count);
  } else if (action == "observable") {
    atomobservable(par, count);
  } else if (action == "attach") {
    atomattach(par, count);
  } else if (action == "substitute") {
    substitute(par, count);
  }
}
