// Torsion-angle files: one structure per header line, residue lines with
// pairs of angle name and value in degrees.
#include "files/angles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/skipnote.h"

namespace {

constexpr double kDeg = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
constexpr int kAngWords = 10;

// A structure's header line is read by the call that ends the structure
// before it, so the line is kept from call to call.
std::string g_line;

void line_error(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// Pairs of one data line: false after an error (message given).
bool read_pairs(const std::vector<std::string>& w, size_t first, int res, int mode, int lnum,
                const std::string& line, bool& fixed, int& nfree) {
  Telvadata& t = telvadata;
  for (size_t k = first; k + 1 < w.size(); k += 2) {
    int d = iangle(w[k], res, mode);
    if (haverr()) return false;
    if (d < 1) {
      skipnote::add("unknown angle name", " skipped", std::to_string(res) + " " + w[k]);
      continue;
    }
    double v = 0.0;
    if (!textio::readreal(w[k + 1], v))
      return textcheck::badfield("the value of angle " + w[k], "field " + std::to_string(k + 2), w[k + 1],
                                 "a finite number of degrees"),
             line_error(lnum, line), false;
    t.dval(d) = v / kDeg;
    if (d > t.ndfree)
      fixed = true;
    else
      ++nfree;
  }
  return true;
}

// A continuation line before any residue line has no residue: reported like
// a residue that is not found.
void no_residue(int mode, int lnum) {
  std::string text = "Angles without a residue in line " + intp(lnum) + ".";
  if (mode == 0)
    errmsg(text);
  else if (mode == 1)
    wrnmsg(text);
  else
    clrarg();
  skipnote::add("line", " without a residue skipped", std::to_string(lnum));
}

}  // namespace

double gettf(const std::string& line) {
  size_t p = line.find("f=");
  size_t len = 2;
  if (p == std::string::npos) p = line.find("f ="), len = 3;
  if (p == std::string::npos) return 0.0;
  std::string s = line.substr(p + len);
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return 0.0;
  s = s.substr(b);
  size_t e = s.find_first_not_of("+-0123456789.eEdD");
  if (e != std::string::npos) s.resize(e);
  if (s.empty()) return 0.0;
  double v = 0.0;
  return textio::readreal(s, v) ? v : 0.0;
}

int getang(std::istream& in, double& tf, int& nline, int mode) {
  Telvadata& t = telvadata;
  bool kept = nline > 0;
  // The kept header line was counted when it ended the previous structure.
  int lnum = kept ? nline - 1 : 0;
  nline = -1;
  tf = 0.0;
  bool fixed = false, seen = false;
  int nfree = 0;
  int res = -1;  // residue of the last numbered line; -1 before any
  for (;;) {
    if (!kept && !textio::getline(in, g_line)) {
      if (in.bad()) return line_error(lnum + 1, ""), 0;
      break;
    }
    kept = false;
    ++lnum;
    std::string line = g_line;
    if (!line.empty() && line[0] == '#') {
      if (!seen) {
        tf = gettf(line);
        continue;
      }
      nline = lnum;
      break;
    }
    seen = true;
    textio::uncomment(line);
    std::vector<std::string> w = textio::split(line, kAngWords + 1);
    if (w.empty()) continue;
    if (int(w.size()) > kAngWords) {
      wrnmsg("Line " + intp(lnum) + " has more than 10 words; the rest is ignored.");
      w.resize(kAngWords);
    }
    if (textio::stars(w[0]))
      return textcheck::badfield("the residue number", "field 1", w[0], "a whole number"), line_error(lnum, line), 0;
    if (w.size() % 2 != 0)
      return textcheck::fault("The line holds " + std::to_string(w.size()) +
                              " words: pairs of an angle name and its value, after the residue number and name, "
                              "are expected."),
             line_error(lnum, line), 0;
    size_t first = 2;
    if (std::string("-+0123456789").find(w[0][0]) != std::string::npos) {
      int num = 0;
      if (!textio::readint(w[0], num))
        return textcheck::badfield("the residue number", "field 1", w[0], "a whole number"), line_error(lnum, line), 0;
      res = iresid(num, w[1], mode);
      if (haverr()) return 0;
      if (res < 1) {
        skipnote::add("residue number", " not in the sequence", std::to_string(num));
        continue;
      }
    } else {
      if (res < 0) {
        no_residue(mode, lnum);
        if (haverr()) return 0;
        continue;
      }
      if (res == 0) continue;
      first = 0;
      if (w.size() > 8) w.resize(8);
    }
    if (!read_pairs(w, first, res, mode, lnum, line, fixed, nfree)) return 0;
  }
  // A structure without one angle of the molecule is for the caller to refuse.
  if (nfree == 0 && !fixed) return 0;
  if (nfree < t.ndfree) wrnmsg(plural(t.ndfree - nfree, "free angle") + " not defined.");
  if (fixed) gencor(1);
  gener();
  return nfree + int(fixed);
}

double angle_degrees(double rad) {
  return (std::fmod(std::fmod(rad, 2.0 * kPi) + 3.0 * kPi, 2.0 * kPi) - kPi) * kDeg;
}

namespace {

// Whether a fixed angle must be written for the file to give the structure
// back: a molecule made anew starts every peptide bond at 180 degrees (0 on
// a residue its sequence file marks cis, while one made from the angle file
// alone knows no such mark) and every other angle free, so only a peptide
// bond at 180 (to the file's precision) of a residue not marked cis goes
// without saying.
bool fixed_needed(int d) {
  if (!peptide_bond(d) || telvadata.cis(telvadata.idr(d))) return true;
  return std::fabs(std::remainder(telvadata.dval(d) - kPi, 2.0 * kPi)) * kDeg >= 0.0005;
}

}  // namespace

void putang(std::ostream& out, const std::string& header, bool all) {
  const Telvadata& t = telvadata;
  std::string h = textio::rtrim(header);
  if (!h.empty()) out << h << "\n";
  // Three columns for the residue numbers while all fit them, else four, or
  // as many as the widest number takes: the reader splits the lines into words.
  int nw = 3;
  for (int i = 1; i <= t.nr; ++i)
    if (t.ir(i) < -99 || t.ir(i) > 999) nw = std::max({nw, 4, int(std::to_string(t.ir(i)).size())});
  const std::string indent(size_t(nw) + 6, ' ');
  for (int i = 1; i <= t.nr; ++i) {
    std::string l = textio::fmti(t.ir(i), nw) + " " + textio::fmta(t.rnam(i), 5);
    int n = 0;
    for (int j = t.ifird(i); j <= t.ifird(i + 1) - 1; ++j) {
      int d = t.idord(j);
      if (!all && d > t.ndfree && !fixed_needed(d)) continue;
      if (n > 0 && n % 4 == 0) {
        out << l << "\n";
        l = indent;
      }
      l.append(" ").append(textio::fmta(t.dnam(d), 5)).append(textio::fmtf(angle_degrees(t.dval(d)), 9, 3));
      ++n;
    }
    out << l << "\n";
  }
}
