// Torsion-angle restraint files: reader, the three written forms and the
// interval rules they share.
#include "files/anglerestr.h"

#include <cmath>
#include <string>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/passedover.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

namespace {

using textio::addcol;
using textio::fmta;
using textio::fmtex;
using textio::fmtf;
using textio::fmtfx;
using textio::fmti;
using textio::fmtiw;

// The arithmetic on stored angles is in radians. Degrees appear only in the files, in the texts
// and in the statistics form, with kDeg converting between them.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Slack in radians, about 0.06 degrees, that settles ties when an interval could be written on
// either side of 0.
constexpr double kTol = double(0.001f);

// Decides whether a line brings its own residue number and name or carries on with the residue of
// an earlier line. An angle name that began with a digit or a sign would be taken for a residue
// number.
bool numeric_start(const std::string& w) {
  return !w.empty() && std::string("-+0123456789").find(w[0]) != std::string::npos;
}

// Removes the "type=" words after the fifth word and reports the last of
// them in `type`; false when one does not read. Then takes a last word "OR"
// (any case) away and tells whether it was there.
bool type_and_or(std::vector<std::string>& w, int& type, bool& orlink) {
  // The first five words (residue number, residue name, angle, two bounds) are copied unexamined.
  // `type` is set only when a "type=" word is found, so the caller puts the default there first.
  std::vector<std::string> kept(w.begin(), w.begin() + std::min<size_t>(w.size(), 5));
  for (size_t k = 5; k < w.size(); ++k) {
    if (w[k].compare(0, 5, "type=") == 0) {
      if (!textio::readint(w[k].substr(5), type))
        return textcheck::badfield("the type", "field " + std::to_string(k + 1), w[k], "type= and a whole number"),
               false;
    } else {
      kept.push_back(w[k]);
    }
  }
  w.swap(kept);
  orlink = false;
  // OR counts only beyond the fifth word. "10 ALA PHI -70 -50 0.5 type=2 OR" leaves six words, the
  // last being the weight, with type 2 and orlink true.
  if (w.size() > 5 && textio::upper(w.back()) == "OR") {
    w.pop_back();
    orlink = true;
  }
  return true;
}

// Residue description of torsion angle d as the own form writes it. The
// file is read word by word: a residue number wider than its four columns is
// written whole, and each limit keeps a blank before it.
std::string angle_columns(int d, double lo, double hi) {
  const Telvadata& t = telvadata;
  int r = t.idr(d);
  std::string l = fmtiw(t.ir(r), 4) + " " + fmta(t.rnam(r), 5) + " " + fmta(t.dnam(d), 5);
  addcol(l, fmtfx(lo * kDeg, 8, 1));
  return addcol(l, fmtfx(hi * kDeg, 8, 1));
}

}  // namespace

double acomod(double x) {
  // fmod keeps the sign of x, so a negative remainder is lifted by a full turn: -70 degrees
  // becomes 290.
  double r = std::fmod(x, kTwoPi);
  return r < 0.0 ? r + kTwoPi : r;
}

double acowidth(double lower, double upper) {
  // With upper at or below lower the interval runs through 0, and the excluded arc is lower -
  // upper: 300 to 60 degrees excludes 240, giving 2 / 4.189 = 0.477. Equal limits would divide by
  // zero, which is why getaco refuses them before it calls this.
  return upper <= lower ? 2.0 / (lower - upper) : 2.0 / ((kTwoPi - upper) + lower);
}

bool acoequal(double lower, double upper) {
  if (lower == upper) return true;
  // The parameters are copies, so the caller's limits keep their stored form while these take the
  // form put_own writes.
  aconor(lower, upper);
  double lo = 0.0, hi = 0.0;
  if (!textio::readreal(fmtfx(lower * kDeg, 8, 1), lo) || !textio::readreal(fmtfx(upper * kDeg, 8, 1), hi))
    return false;
  // Compared in whole tenths of a degree: limits such as -260.0 and 100.0
  // differ in their last bits once in radians.
  long long d = (std::llround(lo * 10.0) - std::llround(hi * 10.0)) % 3600;
  // Limits a whole turn apart count as equal too: 0 and 359.98 degrees are written as -360.0 and
  // -0.0, which differ by exactly 3600 tenths.
  return d == 0;
}

void aconor(double& lower, double& upper) {
  if (lower < upper) {
    // Both limits move down a turn when their sum reaches 360 degrees, that is when the middle
    // lies at 180 or beyond: 290 to 310 becomes -70 to -50. The tolerance makes the exact tie 170
    // to 190 come out as -190 to -170 whatever the rounding.
    if (-lower < (upper - kTwoPi) + kTol) lower -= kTwoPi, upper -= kTwoPi;
  } else if (upper > -lower) {
    // An interval through 0 gets a negative lower limit: 300 to 60 becomes -60 to 60. For stored
    // limits, which are not negative, only the pair 0 and 0 reaches the last branch.
    lower -= kTwoPi;
  } else {
    upper += kTwoPi;
  }
}

// Works in two passes. While lines are read, inaco(i) is only a flag saying that restraint i
// continues the OR group of the one before it; after the last line the flags are turned into the
// group coding. New entries lie beyond naco until the end, so an error return leaves them
// uncounted.
void getaco(std::istream& in, int mode, int type) {
  const passedover::ReadScope indexed;
  Telvadata& t = telvadata;
  const int base = t.naco;
  int n = base, lnum = 0, resnum = 0;
  std::string rnam;
  // A dropped restraint takes the rest of its OR group with it, so that
  // those do not join the group before it.
  bool dropping = false;
  // Room is requested for one entry more than is in use, because the OR flag of a restraint is
  // stored with its successor.
  aloaco(base + 1, 1000);
  t.inaco(base + 1) = 0;
  std::string line;
  auto fail = [&]() {
    textcheck::cannotread(lnum, line);
    aloaco(base, 0);
  };
  while (textio::getline(in, line, 200)) {
    // Blank and comment lines are counted as well, so that messages give the line's position in
    // the file.
    ++lnum;
    textio::uncomment(line);
    std::vector<std::string> w = textio::split(line, 8);
    if (w.empty()) continue;
    if (textio::stars(w[0]))
      return textcheck::badfield("the residue number", "field 1", w[0], "a whole number"), fail();
    int off = 0;
    if (!numeric_start(w[0])) {
      // Two empty words stand in for the residue, so the angle name is w[2] and the bounds w[3]
      // and w[4] on both kinds of line. `off` takes them out of reported positions: in "PHI -70
      // -50" the lower bound is field 2.
      w.insert(w.begin(), 2, std::string());
      off = 2;
      if (w.size() > 8) w.resize(8);
    } else {
      // resnum and rnam outlive the line and serve the continuation lines after it. They are set
      // before the `dropping` test, so a skipped line still changes the current residue.
      if (!textio::readint(w[0], resnum))
        return textcheck::badfield("the residue number", "field 1", w[0], "a whole number"), fail();
      if (w.size() < 2) return textcheck::badfield("the residue name", "field 2", "", "a residue name"), fail();
      rnam = textio::cut(w[1], 5);
    }
    auto place = [&](int k) { return "field " + std::to_string(k - off); };
    // A residue number and name alone only select the residue for the lines that follow.
    if (w.size() == 2) continue;
    if (textio::rtrim(rnam).empty())
      return textcheck::badfield("the residue", "fields 1 and 2", "",
                                 "a line that starts with the residue number and name"),
             fail();
    if (w.size() < 5)
      return textcheck::badfield(w.size() == 3 ? "the lower bound" : "the upper bound", place(int(w.size()) + 1), "",
                                 "a finite number"),
             fail();
    // The line is still parsed for its OR word, since the first line without one ends the dropped
    // group.
    if (dropping) {
      skipnote::add("restraint", " skipped", std::to_string(lnum));
      int ty = type;
      bool more = false;
      if (!type_and_or(w, ty, more)) return fail();
      dropping = more;
      continue;
    }
    // A residue the read of the molecule passed over is named with the cause.
    int r = passedover::lacks(resnum, rnam, mode) ? 0 : iresid(resnum, rnam, mode);
    if (haverr()) return fail();
    int d = r > 0 ? iangle(textio::cut(w[2], 5), r, mode) : 0;
    if (haverr()) return fail();
    if (d == 0) {
      skipnote::add("restraint", " skipped", std::to_string(lnum));
      int ty = type;
      bool more = false;
      if (!type_and_or(w, ty, more)) return fail();
      dropping = more;
      // Cancels an OR left by the restraint before. In the group A OR, B OR, C with B unknown, A
      // stays as it is, C is dropped, and the next restraint starts a group of its own.
      t.inaco(n + 1) = 0;
      continue;
    }
    ++n;
    aloaco(n + 1, 1000);
    t.iacod(n) = d;
    double lo = 0.0, hi = 0.0;
    if (!textio::readreal(w[3], lo))
      return textcheck::badfield("the lower bound", place(4), w[3], "a finite number"), fail();
    if (!textio::readreal(w[4], hi))
      return textcheck::badfield("the upper bound", place(5), w[4], "a finite number"), fail();
    if (!quantity::check(quantity::kAngleBound, lo) || !quantity::check(quantity::kAngleBound, hi)) return fail();
    t.aco(1, n) = acomod(lo / kDeg);
    t.aco(2, n) = acomod(hi / kDeg);
    // Tests the reduced angles, so bounds a full turn apart, such as -180 and 180, are refused as
    // well.
    if (acoequal(t.aco(1, n), t.aco(2, n))) {
      errmsg("Upper and lower limit are equal for " + strq(ddescr(d)) + ".");
      return fail();
    }
    t.acowid(n) = acowidth(t.aco(1, n), t.aco(2, n));
    // The default goes in first; type_and_or overwrites it only if the line has a "type=" word.
    t.iactyp(n) = type;
    bool orlink = false;
    if (!type_and_or(w, t.iactyp(n), orlink)) return fail();
    t.inaco(n + 1) = orlink ? 1 : 0;
    t.weiaco(n) = 1.0;
    // The type and OR words are gone from the words by now: the sixth is the weight.
    if (w.size() > 5 && !textio::readreal(w[5], t.weiaco(n)))
      return textcheck::badfield("the weight", "after the bounds", w[5], "a finite number, type=N or OR"), fail();
    if (w.size() > 5 && (!textio::readreal(w[5], t.weiaco(n)) || !quantity::check(quantity::kWeight, t.weiaco(n))))
      return fail();
  }
  // Turns the flags into the group coding: the first member holds the group's size, each later one
  // the negative distance back to the first. Flags 0 1 1 0 become 3 -1 -2 1. As `first` starts at
  // 0, new restraints cannot join a group stored before them, and an OR on the last line has no
  // effect.
  int first = 0;
  for (int i = base + 1; i <= n; ++i) {
    if (t.inaco(i) == 0 || first == 0) {
      t.inaco(i) = 1;
      first = i;
    } else {
      ++t.inaco(first);
      t.inaco(i) = first - i;
    }
  }
  // Only here do the new restraints become part of the data.
  t.naco = n;
  aloaco(t.naco, 0);
}

namespace {

int put_own(std::ostream& out) {
  const Telvadata& t = telvadata;
  for (int i = 1; i <= t.naco; ++i) {
    double lo = t.aco(1, i), hi = t.aco(2, i);
    aconor(lo, hi);
    // Weight and type are written whole, so that they read back as they are.
    std::string s;
    if (t.weiaco(i) != 1.0) s = fmtex(t.weiaco(i), 9, 2);
    // Type 1 goes without saying, so reading the file back relies on getaco being given 1 as its
    // default type.
    if (t.iactyp(i) != 1) s = textio::rtrim(s) + " type=" + std::to_string(t.iactyp(i));
    int g = t.inaco(i) >= 1 ? i : i + t.inaco(i);
    if (i != g + t.inaco(g) - 1) s = textio::rtrim(s) + " OR";
    std::string l = angle_columns(t.iacod(i), lo, hi);
    s = textio::rtrim(s);
    if (!s.empty()) addcol(l, s);
    out << l << '\n';
  }
  return t.naco;
}

std::string xplor_atom(int a) {
  const Telvadata& t = telvadata;
  return "(resid" + fmti(t.ir(t.iar(a)), 5) + " and name " + fmta(t.anamo(a), 5) + ")";
}

// X-PLOR tables keep their columns: a residue number that would fill its
// field and run into "resid" is refused.
bool xplor_fits(const int (&a)[4]) {
  const Telvadata& t = telvadata;
  for (int x : a) {
    int n = t.ir(t.iar(x));
    // Four characters at most in a field of five keep one blank after "resid".
    if (n < -999 || n > 9999) {
      errmsg("Residue number " + intp(n) + " does not fit the columns of an X-PLOR file.");
      return false;
    }
  }
  return true;
}

int put_xplor(std::ostream& out) {
  const Telvadata& t = telvadata;
  // Any restraint in an OR group of two or more refuses the whole form, before the first line is
  // written.
  for (int i = 1; i <= t.naco; ++i)
    if (t.inaco(i) != 1) {
      errmsg("Only standard angle restraints supported in X-PLOR format.");
      return 0;
    }
  // Counts the restraints written, not the skipped ones.
  int n = 0;
  for (int i = 1; i <= t.naco; ++i) {
    int d = t.iacod(i);
    int a[4];
    bool inside = true;
    for (int k = 0; k < 4; ++k) {
      a[k] = t.ida(k + 1, d);
      // Must come before xplor_fits, which uses these numbers as atom indices. An angle with an
      // atom outside 1 to na is skipped with a warning.
      inside = inside && a[k] >= 1 && a[k] <= t.na;
    }
    if (!inside) {
      int r = t.idr(d);
      wrnmsg("Constraint on " + strp(fmta(t.dnam(d), 5)) + " of " + strp(t.rnam(r)) + " " +
             intp(t.ir(r)) + " skipped.");
      continue;
    }
    if (!xplor_fits(a)) return 0;
    double lo = t.aco(1, i), hi = t.aco(2, i);
    aconor(lo, hi);
    // This form gives a centre and a half-width: -70 to -50 becomes -60 and 10. The centre is
    // brought into the half turn either side of 0, and one at about -180 is written as 180.
    double c = (lo + hi) / 2.0;
    if (c > kPi) c -= kTwoPi;
    if (c < -(kPi - kTol)) c += kTwoPi;
    double h = std::fabs(hi - lo) / 2.0;
    out << "assign " << xplor_atom(a[0]) << " " << xplor_atom(a[1]) << '\n';
    out << "       " << xplor_atom(a[2]) << " " << xplor_atom(a[3]) << fmtf(1.0, 7, 1)
        << fmtf(c * kDeg, 7, 1) << fmtf(h * kDeg, 7, 1) << fmti(2, 2) << '\n';
    ++n;
  }
  return n;
}

// Limits in degrees. The huge defaults mean "not set", and none() tests far inside them so that
// rounding does not matter.
struct Interval {
  double lo = -1e10, hi = 1e10;
  bool none() const { return lo < -1e8 || hi > 1e8; }
};

// The allowed interval from the largest gap of the angle's bins, degrees.
Interval statistics_interval(int d, int nbin, double w) {
  // Bins form a circle. Each run of empty bins is measured from its first bin, the one whose
  // predecessor is occupied; that occupied bin also ends the inner loop. With 36 bins and only 12
  // and 13 occupied, the gap runs from 14 round to 11 and the interval is -70 to -50. Of equal
  // gaps the first wins. Without an empty bin, or without any data, the interval stays unset, and
  // hi lies below lo when it crosses 180.
  const Telvadata& t = telvadata;
  Interval a;
  int best = nbin + 1;
  for (int b = 1; b <= nbin; ++b) {
    int prev = b == 1 ? nbin : b - 1;
    if (t.iallow(b, d) != 0 || t.iallow(prev, d) == 0) continue;
    int k = b, gap = 0;
    while (t.iallow(k, d) == 0) k = k == nbin ? 1 : k + 1, ++gap;
    if (nbin - gap < best) {
      best = nbin - gap;
      a.lo = -180.0 + (k - 1) * w;
      a.hi = -180.0 + (b - 1) * w;
    }
  }
  return a;
}

// Narrows the derived interval `a` by input restraint j; `inwidth` receives
// the input's width. Warning lines go into the file.
void merge_input(std::ostream& out, int j, Interval& a, double& inwidth) {
  const Telvadata& t = telvadata;
  const double e = double(0.01f);
  // From here the derived interval is a.lo to ahi with ahi not below a.lo, so overlaps can be
  // found by plain comparison.
  double ahi = a.lo > a.hi ? a.hi + 360.0 : a.hi;
  Interval in;
  // Brings the stored limits from 0 to 360 into -180 to 180: 290 gives 470, then 110, then -70.
  in.lo = std::fmod(t.aco(1, j) * kDeg + 180.0, 360.0) - 180.0;
  double hi0 = std::fmod(t.aco(2, j) * kDeg + 180.0, 360.0) - 180.0;
  in.hi = in.lo > hi0 ? hi0 + 360.0 : hi0;
  inwidth = in.hi - in.lo;
  Interval p;
  // Overlap with the input taken as it stands; the two branches below try it one turn lower and
  // one turn higher. Intervals that merely touch, within 0.01 degrees, do not count as
  // overlapping.
  if (ahi - e > in.lo && in.hi > a.lo + e) p.lo = std::max(a.lo, in.lo), p.hi = std::min(ahi, in.hi);
  Interval r;
  if (ahi - e > in.lo - 360.0 && in.hi - 360.0 > a.lo + e) {
    // Two wide arcs can overlap in two separate pieces, and one interval must span both, so the
    // shorter way round is taken. For a derived -170 to 170 and an input 100 to 260, the pieces
    // are 100 to 170 and -170 to -100; joining them directly takes 340 degrees, across 180 only
    // 160, so r is 100 to 260. An unset derived interval ends up as the input itself.
    a.lo = std::max(a.lo, in.lo - 360.0), ahi = std::min(ahi, in.hi - 360.0);
    if (p.none())
      r.lo = a.lo, r.hi = ahi;
    else if (p.hi - a.lo < 360.0 - p.lo + ahi)
      r.lo = a.lo, r.hi = p.hi;
    else
      r.lo = p.lo, r.hi = ahi + 360.0;
  } else if (ahi - e > in.lo + 360.0 && in.hi + 360.0 > a.lo + e) {
    a.lo = std::max(a.lo, in.lo + 360.0), ahi = std::min(ahi, in.hi + 360.0);
    if (p.none())
      r.lo = a.lo, r.hi = ahi;
    else if (ahi - p.lo < 360.0 + p.hi - a.lo)
      r.lo = p.lo, r.hi = ahi;
    else
      r.lo = a.lo - 360.0, r.hi = p.hi;
  } else {
    r = p;
  }
  if (r.none()) {
    r = in;
    out << "# Warning: No allowed interval found, input restraint used.\n";
  } else if (inwidth < (r.hi - r.lo) + e) {
    // A result no narrower than the input is replaced by the input's exact limits, so
    // put_statistics can mark the two as the same.
    r = in;
  }
  // Back into one turn, where hi may again lie below lo; put_statistics unwraps it before writing.
  a.lo = std::fmod(r.lo + 180.0, 360.0) - 180.0;
  a.hi = std::fmod(r.hi + 180.0, 360.0) - 180.0;
  if (a.lo == a.hi) {
    a = in;
    out << "# Warning: Limits are equal, input restraint used.\n";
  }
}

std::string distribution(int d, int nbin, int total) {
  const Telvadata& t = telvadata;
  std::string s(36, ' ');
  for (int p : {0, 9, 18, 27}) s[size_t(p)] = '.';
  for (int b = 1; b <= nbin && b <= 36; ++b) {
    int c = t.iallow(b, d);
    if (c == 0) continue;
    // Tenths of the structures, rounded: 7 of 20 gives '4', and 95 percent or more gives '*'. A
    // rare but occupied bin shows '0', an empty one a blank or a scale dot. With total 0 every bin
    // is empty, so the division is not reached.
    long v = std::lround(float(10 * c) / float(total));
    s[size_t(b - 1)] = v >= 10 ? '*' : char('0' + std::max(0L, v));
  }
  return s;
}

int put_statistics(std::ostream& out, int structures, double maxwidth) {
  const Telvadata& t = telvadata;
  if (!t.iallow.allocated()) {
    errmsg("Angle statistics not initialized.");
    return 0;
  }
  const int nbin = t.iallow.extent(1);
  const double w = double(360.0f / float(nbin));
  out << "# Angle restraint output from TELVA\n\n# Parameters:\n";
  out << "# Maximal target function per residue:" << fmtf(t.cutloc, 8, 3) << '\n';
  out << "# Minimal number of structures       :" << fmti(structures, 8) << '\n';
  out << "# Maximal width of allowed interval  :" << fmtf(maxwidth, 8, 1) << " deg\n";
  out << "# *  ... there was an input angle restraint\n";
  out << "# ** ... input and output angle restraint are the same\n\n";
  if (nbin == 36) {
    std::string pad(39, ' ');
    out << "# Residue  Angle   Allowed range  Struct   Angle distribution [% struct. * 10]\n";
    out << "#" << pad << "-180      -90        0       90     170\n";
    out << "#" << pad << "   |        |        |        |       |\n";
  } else {
    out << "# Residue  Angle   Allowed range  Struct\n";
  }
  auto backbone = [&](int d) { return t.lda(d) > t.na; };
  // Marks each free angle once, so several restraints on one angle count as one in the summary.
  // Angles beyond ndfree are neither counted nor written.
  std::vector<bool> restrained(size_t(t.ndfree) + 1, false);
  for (int j = 1; j <= t.naco; ++j)
    if (t.iacod(j) >= 1 && t.iacod(j) <= t.ndfree) restrained[size_t(t.iacod(j))] = true;
  int nin = 0, nin_bb = 0, nout = 0, nout_bb = 0, nnar = 0, nnar_bb = 0, nsame = 0, nsame_bb = 0;
  for (int d = 1; d <= t.ndfree; ++d)
    if (restrained[size_t(d)]) ++nin, nin_bb += backbone(d);
  const double e = double(0.01f);
  for (int d = 1; d <= t.ndfree; ++d) {
    int total = 0;
    for (int b = 1; b <= nbin; ++b) total += t.iallow(b, d);
    Interval a;
    // With too few structures the interval stays unset, and only an input restraint can then bring
    // the angle into the file.
    if (total >= structures) a = statistics_interval(d, nbin, w);
    std::string flag = "  ";
    double inwidth = 1e10;
    for (int j = 1; j <= t.naco; ++j)
      if (t.iacod(j) == d) {
        flag = "* ";
        // Several restraints on one angle narrow the interval in turn; inwidth is then the width
        // of the last one.
        merge_input(out, j, a, inwidth);
      }
    // Unwraps an interval across 180 towards the side nearer 0: 170 to -170 becomes 170 to 190,
    // and 100 to -170 becomes 100 to 190.
    if (a.hi <= a.lo) {
      if (a.hi <= -a.lo)
        a.hi += 360.0;
      else
        a.lo -= 360.0;
    }
    // An angle with an input restraint is written whatever its statistics; without one it needs
    // enough structures and an interval no wider than maxwidth.
    if (flag == "  " && !(total >= structures && a.hi - a.lo <= maxwidth)) continue;
    // Without an input restraint inwidth is still 1e10, so the double star cannot appear there.
    if (inwidth < (a.hi - a.lo) + e) flag = "**";
    std::string line = angle_columns(d, a.lo / kDeg, a.hi / kDeg) + " #" + flag + fmtiw(total, 4);
    if (nbin == 36) line += "   " + distribution(d, nbin, total);
    out << line << '\n';
    ++nout, nout_bb += backbone(d);
    if (flag == "* ") ++nnar, nnar_bb += backbone(d);
    if (flag == "**") ++nsame, nsame_bb += backbone(d);
  }
  auto count = [&](const char* label, int n, int bb) {
    out << label << fmtiw(n, 8) << " (" << fmtiw(bb, 3) << " backbone)\n";
  };
  out << "\n# Number of dihedral angles with:\n";
  count("# an input angle restraint              :", nin, nin_bb);
  count("# an output angle restraint             :", nout, nout_bb);
  count("# an input and narrower output restraint:", nnar, nnar_bb);
  count("# the same input and output restraint   :", nsame, nsame_bb);
  return nout;
}

}  // namespace

int putaco(std::ostream& out, bool xplor, int structures, double maxwidth) {
  // structures other than -1 asks for the statistics form, which has no X-PLOR version, so the
  // combination is refused before a writer is chosen.
  if (xplor && structures != -1) {
    errmsg("Only standard angle restraints supported in X-PLOR format.");
    return 0;
  }
  if (xplor) return put_xplor(out);
  if (structures != -1) return put_statistics(out, structures, maxwidth);
  return put_own(out);
}
