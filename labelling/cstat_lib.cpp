// The shift statistics of the residue library (lab_libextend): loading them
// from the shift-statistics table, updating them from the molecule's shifts,
// printing, resetting, and the random shifts that exercise them.
#include <cmath>
#include <fstream>
#include <vector>

#include "files/textio.h"
#include "labelling/cstat.h"
#include "labelling/overlap.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/numutil.h"
#include "model/telvadata.h"

namespace lab_libextend {

namespace {

// Lies above the 990 limit that updatelibrary uses to tell real values from markers. It is a
// marker only and must not enter a calculation as a deviation.
constexpr double kNoObs = 999.99;  // deviation of an entry without observations
constexpr int kLineLen = 80;

// Columns c..e (counted from 1) of the line, blank where the line is shorter.
std::string cols(const std::string& line, int c, int e) {
  std::string s(size_t(e - c + 1), ' ');
  for (int k = c; k <= e && k <= int(line.size()); ++k) s[size_t(k - c)] = line[size_t(k - 1)];
  return s;
}

// A blank field is a count of 0, not a fault. Only the first 11 characters are read, so the last
// of the 12 columns passed in is ignored.
bool readcount(const std::string& field, int& v) {
  std::string t = textio::cut(textio::rtrim(field), 11);
  if (textutil::trim(t).empty()) {
    v = 0;
    return true;
  }
  return textio::readint(t, v);
}

void tableline(int j, int t) {
  const Telvadata& d = telvadata;
  plain::Line()
      .s(textio::fmta(d.atnam(j, t), 5))
      .s(textio::fmta(d.aanam(t), 5))
      .s(",")
      .s(dreal(d.cstab(1, j, t)))
      .s(",")
      .s(dreal(d.cstab(2, j, t)))
      .s(",")
      .s(dreal(double(d.ncstab(j, t))))
      .put();
}

// Calls f(j, t) for every library atom in table order.
template <class F>
void each_libatom(F f) {
  const Telvadata& d = telvadata;
  for (int t = 1; t <= d.naa; ++t)
    for (int j = 1; j <= d.nat(t); ++j) f(j, t);
}

// Stores one line of the table on every library atom it names.
void store(const StatLine& s) {
  // Names must match exactly, and a line that matches no library atom changes nothing. If two
  // lines name the same atom, the later one wins.
  Telvadata& d = telvadata;
  plain::Line()
      .s(textio::fmta(s.res, 3))
      .s(textio::fmta(s.atom, 10))
      .s("stdev")
      .s(dreal(s.sd))
      .s(":")
      .s(s.sdtext)
      .s(":")
      .put();
  const std::string res = textio::rtrim(s.res);
  for (int t = 1; t <= d.naa; ++t) {
    if (d.aanam(t) != res) continue;
    for (int j = 1; j <= d.nat(t); ++j) {
      if (d.atnam(j, t) != s.atom) continue;
      d.cstab(1, j, t) = s.mean;
      d.cstab(2, j, t) = s.sd;
      plain::Line().s(dreal(s.sd)).s(dreal(d.cstab(2, j, t))).put();
      d.cstab(3, j, t) = s.low;
      d.cstab(4, j, t) = s.high;
      d.ncstab(j, t) = s.count;
    }
  }
}

}  // namespace

// Adds ".0" to a whole number, so 2000 becomes "2000.0". The n in the search set leaves texts such
// as "nan" and "inf" as they are.
std::string dreal(double x) {
  std::string s = overlap::fullreal(x);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// Stops at the first bad field, so s is then only partly filled and must not be stored. Column 5
// belongs to both the residue and the atom field.
std::string readstatline(const std::string& line, StatLine& s) {
  std::string l = textio::cut(line, kLineLen);
  s.res = textio::cut(textio::rtrim(cols(l, 1, 5)), 3);
  s.atom = textio::cut(textutil::trim(cols(l, 5, 15)), 10);
  if (!readcount(cols(l, 25, 36), s.count)) return "count";
  if (!textio::readfixreal(cols(l, 37, 46), 3, s.low)) return "minimum";
  if (!textio::readfixreal(cols(l, 46, 61), 3, s.high)) return "maximum";
  if (!textio::readfixreal(cols(l, 62, 72), 3, s.mean)) return "mean";
  s.sdtext = cols(l, 73, 80);
  if (!textio::readfixreal(s.sdtext, 3, s.sd)) return "standard deviation";
  return "";
}

// Works in two passes: every line is parsed into a list first, and store runs only when all have
// been read. Storing while reading would leave the library half changed when a later line is bad.
bool readnewshifts(const std::string& file) {
  std::ifstream raw;
  if (!textio::openread(raw, file)) {
    errmsg("Cannot open shift-statistics file " + strq(file) + ".");
    return false;
  }
  std::istringstream in;
  if (!textcheck::loadfile(raw, file, in)) return false;
  std::vector<StatLine> lines;
  std::string line;
  for (int n = 1; textio::getline(in, line, kLineLen); ++n) {
    StatLine s;
    std::string bad = readstatline(line, s);
    if (!bad.empty()) {
      std::string q = strq(file);
      std::string k = intp(n);
      std::string what = strp(bad);
      std::string text = strp(textio::rtrim(line));
      errmsg("Illegal " + what + " in " + q + ", line " + k + ":@/" + text);
      return false;
    }
    lines.push_back(s);
  }
  if (in.bad()) {
    errmsg("Cannot read shift-statistics file " + strq(file) + ".");
    return false;
  }
  for (const StatLine& s : lines) store(s);
  outputlib();
  return true;
}

// Does more than print: an entry without observations gets kNoObs as its deviation, so calling
// this changes the library.
void outputlib() {
  each_libatom([](int j, int t) {
    if (telvadata.ncstab(j, t) > 0)
      tableline(j, t);
    else
      telvadata.cstab(2, j, t) = kNoObs;
  });
}

// Takes the atom's offset from the first atom of its residue and adds the library's first position
// for the type: atom 105 in a residue starting at 103, with first position 1, gives j = 3. On
// false, t and j may already have been overwritten.
bool libatom(int a, int& t, int& j) {
  const Telvadata& d = telvadata;
  if (d.nr <= 0 || a < 1 || a > d.na) return false;
  int r = d.iar(a);
  if (r < 1 || r > d.nr) return false;
  t = d.irlib(r);
  if (t < 1 || t > d.naa) return false;
  j = a - d.ifira(r) + d.ifirat(t);
  return j >= 1 && j <= d.nat(t);
}

// Adds the molecule's shifts to the stored statistics one by one, without the old observations.
// Deviations are first turned into sums of squares, then updated, then turned back. Mean 4,
// deviation 1 and count 4 with a new shift of 9 give a sum of 4, a mean of 5, a sum of 4 + 5 * 4 =
// 24 and a deviation of sqrt(24 / 5), about 2.19.
void updatelibrary() {
  Telvadata& d = telvadata;
  if (d.naa < 1) return;
  each_libatom([&d](int j, int t) {
    int n = d.ncstab(j, t);
    if (n > 0) d.cstab(2, j, t) = d.cstab(2, j, t) * d.cstab(2, j, t) * n;
  });
  for (int a = 1; a <= d.na; ++a) {
    int t = 0, j = 0;
    double x = overlap::listshift(a, 1);
    // Shifts of 990 or more are left out, as are atoms without a library entry.
    if (x >= 990.0 || !libatom(a, t, j)) continue;
    double m = d.cstab(1, j, t), q = d.cstab(2, j, t);
    // A mean above 990 is no real mean, so the entry starts afresh from zero.
    if (m > 990.0) m = 0.0, q = 0.0;
    int n1 = d.ncstab(j, t) + 1;
    double dx = x - m;
    double m1 = m + dx / n1;
    d.cstab(1, j, t) = m1;
    // Uses the distance to the old mean times the distance to the new one; this product keeps the
    // sum of squares exact as the mean moves.
    d.cstab(2, j, t) = q + dx * (x - m1);
    d.ncstab(j, t) = n1;
  }
  plain::line("Ausgabe der stdev");
  plain::line("Mean, Stdev, Occurences");
  // Undoes the first pass, dividing by the new count. Until this has run, the deviation slots hold
  // sums of squares and must not be read as deviations.
  each_libatom([&d](int j, int t) {
    int n = d.ncstab(j, t);
    if (n > 0) {
      d.cstab(2, j, t) = std::sqrt(d.cstab(2, j, t) / n);
      tableline(j, t);
    } else {
      d.cstab(2, j, t) = kNoObs;
    }
  });
}

// Clears deviations and counts but leaves the means. An old mean does not carry over: with a count
// of 0 the next shift gets n1 = 1, so the new mean is that shift itself.
void initlib() {
  each_libatom([](int j, int t) {
    telvadata.cstab(2, j, t) = 0.0;
    telvadata.ncstab(j, t) = 0;
  });
}

// Overwrites shift list 1, the list updatelibrary works from, with normal random values of mean 10
// and deviation 10: a draw of 1.5 gives 25. Without a shift list it does nothing.
void initprotgauss() {
  Telvadata& d = telvadata;
  if (d.shift.extent(2) < 1) return;
  // A positive seed continues the shared generator's sequence.
  int idum = 1;
  for (int a = 1; a <= d.na && a <= d.shift.extent(1); ++a) d.shift(a, 1) = 10.0 + 10.0 * gasdev(idum);
}

}  // namespace lab_libextend

// This and the next four handlers ignore their command words. The file read is the default
// kStatFile, and the success flag is dropped.
void readbrmb(Words&, int&, int) { lab_libextend::readnewshifts(); }
void mylibraryupdate(Words&, int&, int) { lab_libextend::updatelibrary(); }
void liboutput(Words&, int&, int) { lab_libextend::outputlib(); }
void initlibrary(Words&, int&, int) { lab_libextend::initlib(); }
void randomizeprots(Words&, int&, int) { lab_libextend::initprotgauss(); }
