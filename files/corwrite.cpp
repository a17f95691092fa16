// Coordinate writers: atom lines of the own format, PDB ATOM and TER records
// with the serial numbers they gave; the field rules of the atom names and
// the extra coordinate digits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"

namespace {

using textio::fmta;
using textio::fmtf;
using textio::fmti;

constexpr double kPresent = 1e8;

// Element symbols of the atomic numbers 1 to 110, two characters each.
constexpr char kElements[] =
    "H HeLiBeB C N O F NeNaMgAlSiP S ClArK CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKrRbSrY ZrNbMoTcRuRhPdAgCd"
    "InSnSbTeI XeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTaW ReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPaU NpPuAm"
    "CmBkCfEsFmMdNoLrRfDbSgBhHsMtDs";
static_assert(sizeof(kElements) == 221, "110 element symbols");

}  // namespace

std::string corfield::elsym(int code) {
  if (code < 1 || code > 110) return "? ";
  return std::string(kElements + 2 * (code - 1), 2);
}

namespace {

std::string element(int code) {
  if (code < 1 || code > 110) return " ?";
  std::string s = corfield::elsym(code);
  if (s[1] == ' ') s = std::string(" ") + s[0];
  upcase(s);
  return s;
}

// Atoms of a linker between chains (codes of 900 and more) are no atoms of
// a PDB file, whatever the chain letters: a reader would take them for a
// residue. The own format keeps them. With several chains, the atoms of
// other codes above 110 are left out only on a residue of no chain ("-",
// a linker); those of a residue that has a chain (the orientation frame
// after the last chain) are written as with one chain.
bool written(int a, const LArr& marks, int nchains, bool pdb, char id) {
  const Telvadata& t = telvadata;
  if (!marks(a)) return false;
  for (int c = 1; c <= 3; ++c)
    if (!(std::fabs(t.coo(c, a)) < kPresent)) return false;
  if (t.iael(a) == 0 && t.ipseud == 0) return false;
  if (pdb && linker_element(t.iael(a))) return false;
  return nchains <= 1 || t.iael(a) <= 110 || id != '-';
}

std::vector<int> serials;

int count_chains(const std::string& ids) {
  int n = 1;
  for (size_t i = 1; i < ids.size(); ++i) n += ids[i] != ids[i - 1] && ids[i] != '-';
  return n;
}

// The columns of both formats are read as columns: a value that does not fit
// its field is refused (message naming it) before its line is written.
bool fits(int a, int serial, int mode, double bfactor) {
  const Telvadata& t = telvadata;
  bool pdb = mode == kCorPdb || mode == kCorPdbDigits;
  const std::string kind = pdb ? "a PDB file" : "a DG coordinate file";
  int res = t.ir(t.iar(a));
  if (fmti(serial, pdb ? 7 : 5)[0] == '*') {
    errmsg("Atom serial number " + intp(serial) + " does not fit the columns of " + kind + ".");
    return false;
  }
  if (fmti(res, pdb ? 4 : 6)[0] == '*') {
    errmsg("Residue number " + intp(res) + " does not fit the columns of " + kind + ".");
    return false;
  }
  // PDB coordinates may fill their columns; those of the own format keep a
  // blank before them, so that its values never run together.
  for (int c = 1; c <= 3; ++c) {
    const std::string f = pdb ? fmtf(t.coo(c, a), 8, 3) : fmtf(t.coo(c, a), 11, 4);
    if (f[0] == '*' || (!pdb && f[0] != ' ')) {
      std::string m = "Coordinate " + strp(textio::fmtfw(t.coo(c, a), 0, 4));
      errmsg(m + " of atom " + strp(adesc(a)) + " does not fit the columns of " + kind + ".");
      return false;
    }
  }
  if (mode == kCorPdb && fmtf(bfactor, 6, 2)[0] == '*') {
    errmsg("B-factor " + strp(textio::fmtfw(bfactor, 0, 2)) + " does not fit the columns of " + kind + ".");
    return false;
  }
  return true;
}

std::string own_line(int a, int serial) {
  const Telvadata& t = telvadata;
  int r = t.iar(a);
  return fmti(serial, 5) + " " + fmta(t.anamo(a), 5) + fmti(t.ir(r), 6) + " " + fmta(t.rnam(r), 5) +
         fmtf(t.coo(1, a), 11, 4) + fmtf(t.coo(2, a), 11, 4) + fmtf(t.coo(3, a), 11, 4);
}

std::string atom_record(int a, int serial, int mode, double bfactor, char chain, bool old) {
  const Telvadata& t = telvadata;
  int r = t.iar(a);
  std::string l = "ATOM" + fmti(serial, 7) + " " + corfield::atom_field(a, old);
  l += mode == kCorPdb ? fmta(t.rnam(r), 3) + " " : fmta(t.rnam(r), 4);
  l += std::string(1, chain) + fmti(t.ir(r), 4) + "    ";
  for (int c = 1; c <= 3; ++c) l += fmtf(t.coo(c, a), 8, 3);
  l += fmtf(1.0, 6, 2);
  if (mode == kCorPdb) return l + fmtf(bfactor, 6, 2) + std::string(10, ' ') + element(t.iael(a));
  return l + corfield::extra_digits(t.coo(1, a), t.coo(2, a), t.coo(3, a));
}

std::string ter_record(int a, int serial, char chain) {
  const Telvadata& t = telvadata;
  int r = t.iar(a);
  return "TER " + fmti(serial, 7) + std::string(6, ' ') + fmta(t.rnam(r), 4) + std::string(1, chain) +
         fmti(t.ir(r), 4);
}

// One extra digit: the part of c lost by writing it with three decimals.
void lost_digit(double c, int& digit, bool& negative) {
  double back = 0.0;
  double d = textio::readreal(fmtf(c, 8, 3), back) ? c - back : 0.0;
  negative = d < 0.0;
  long v = std::lround(std::fabs(d) * 10000.0);
  digit = v > 8 ? 9 : int(v);
}

}  // namespace

namespace corfield {

bool read_name(std::string f, std::string& name) {
  f.resize(5, ' ');
  if (f[4] == 'A') f[4] = ' ';
  if (f[4] >= 'B' && f[4] <= 'Z') return false;
  if (f[0] >= '0' && f[0] <= '9') {
    name = textutil::trim(f.substr(1)) + f[0];
  } else {
    name = textutil::trim(f);
  }
  return true;
}

namespace {
std::string segment_of(const std::string& line) {
  return line.size() > 72 ? textutil::trim(line.substr(72, 4)) : std::string();
}
}  // namespace

void SegmentChains::scan(std::istream& in) {
  used_ = false;
  segs_.clear();
  letters_.clear();
  taken_.clear();
  last_ = 0;
  const std::streampos start = in.tellg();
  if (start == std::streampos(-1)) return;
  std::string line;
  bool seen = false;  // a record with a segment identifier met
  while (textio::getline(in, line)) {
    if (line.compare(0, 6, "ENDMDL") == 0) break;
    if (line.compare(0, 5, "ATOM ") != 0 || line.size() < 22) continue;
    if (line[21] != ' ') {
      if (taken_.find(line[21]) == std::string::npos) taken_ += line[21];
      continue;
    }
    // A record without a segment identifier after one with an identifier
    // belongs to that segment; records without one before any are a segment
    // of their own (a protein before its waters of segment WAT).
    const std::string seg = segment_of(line);
    if (seg.empty() && seen) continue;
    seen = seen || !seg.empty();
    if (std::find(segs_.begin(), segs_.end(), seg) == segs_.end()) segs_.push_back(seg);
  }
  in.clear();
  in.seekg(start);
  // Segments are chains where there are two or more, or one beside chains
  // with letters (which it must not join).
  used_ = segs_.size() > 1 || (segs_.size() == 1 && !taken_.empty());
  if (!used_) return segs_.clear();
  // Segments named by single letters, all different and no chain's letter,
  // keep them as chains.
  for (const std::string& seg : segs_)
    if (seg.size() == 1 && chain_letter(seg[0]) && letters_.find(seg[0]) == std::string::npos &&
        taken_.find(seg[0]) == std::string::npos)
      letters_ += seg[0];
  if (letters_.size() != segs_.size()) letters_.clear();
}

namespace {
bool record(const std::string& l, const char* kind) { return l.compare(0, std::strlen(kind), kind) == 0; }
bool atom_record(const std::string& l) { return record(l, "ATOM  ") || record(l, "HETATM") || record(l, "ANISOU"); }
}  // namespace

std::string letter_ter_chains(std::string& text) {
  // Lines as they stand, with their ends, so that the text keeps every byte
  // but the chain column.
  std::vector<std::pair<size_t, size_t>> lines;  // start, length without the line end
  for (size_t a = 0; a < text.size();) {
    size_t b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    size_t e = b;
    if (e > a && text[e - 1] == '\r') --e;
    lines.emplace_back(a, e - a);
    a = b + 1;
  }
  bool models = false;
  for (const auto& [a, n] : lines) {
    const std::string l = text.substr(a, n);
    if (record(l, "MODEL")) models = true;
    if (record(l, "ATOM  ") && (l.size() < 22 || l[21] != ' ' || !segment_of(l).empty())) return "";
  }
  // The chain of each line: -1 for lines of no chain.
  std::vector<int> chain(lines.size(), -1);
  std::map<int, std::string> first_name;  // residue number -> name, in the current model
  int current = 0, most = 0;
  bool after_ter = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string l = text.substr(lines[i].first, lines[i].second);
    if (record(l, "MODEL") || record(l, "ENDMDL")) {
      first_name.clear(), current = 0, after_ter = false;
      continue;
    }
    if (record(l, "TER")) {
      after_ter = true;
      chain[i] = current;
      continue;
    }
    if (!atom_record(l) || l.size() < 27) continue;
    int num = 0;
    if (!textio::readintbn(l.substr(22, 4), num)) continue;
    const std::string name = textutil::trim(l.substr(17, 4));
    if (record(l, "ATOM  ") && after_ter) {
      auto met = first_name.find(num);
      if (met != first_name.end()) {
        if (models || met->second != name) {
          ++current;
        } else {
          first_name.clear(), current = 0;  // the next model of a file without MODEL records
        }
      }
      after_ter = false;
    }
    if (record(l, "ATOM  ")) first_name.emplace(num, name);
    chain[i] = current;
    most = std::max(most, current);
  }
  if (most == 0 || most >= 52) return "";
  auto letter = [](int k) { return k < 26 ? char('A' + k) : char('a' + (k - 26)); };
  for (size_t i = 0; i < lines.size(); ++i)
    if (chain[i] >= 0 && lines[i].second > 21) text[lines[i].first + 21] = letter(chain[i]);
  std::string given;
  for (int k = 0; k <= most; ++k) given += letter(k);
  return given;
}

char SegmentChains::letter(size_t k) const {
  if (k < letters_.size()) return letters_[k];
  if (!letters_.empty()) return kPastZ;
  // The k-th letter of A-Z, a-z that no chain of the file has.
  for (int c = 0; c < 52; ++c) {
    const char l = c < 26 ? char('A' + c) : char('a' + (c - 26));
    if (taken_.find(l) != std::string::npos) continue;
    if (k-- == 0) return l;
  }
  return kPastZ;
}

char SegmentChains::chain(const std::string& line) {
  if (line.size() > 21 && line[21] != ' ') return line[21];
  if (!used_) return 'A';
  const std::string seg = segment_of(line);
  // A record without an identifier after one with an identifier stays in
  // that record's chain.
  if (seg.empty() && last_) return last_;
  size_t k = 0;
  while (k < segs_.size() && segs_[k] != seg) ++k;
  if (k == segs_.size()) segs_.push_back(seg);
  // Past the last letter no two segments may share one: that would merge
  // different segments into one chain.
  const char c = letter(k);
  if (!seg.empty()) last_ = c;
  return c;
}

std::string SegmentChains::selection(const std::string& sel) const {
  if (!used_ || sel == "*" || sel == "all" || sel == "first") return sel;
  std::string out;
  for (size_t a = 0, b; a <= sel.size(); a = b + 1) {
    b = sel.find(',', a);
    if (b == std::string::npos) b = sel.size();
    std::string w = textutil::trim(sel.substr(a, b - a));
    for (size_t k = 0; k < segs_.size(); ++k)
      if (!segs_[k].empty() && w == segs_[k] && letter(k) != kPastZ) w = std::string(1, letter(k));
    out += (a > 0 ? "," : "") + w;
  }
  return out;
}

std::string atom_field(int a, bool old) {
  const Telvadata& t = telvadata;
  std::string n = textutil::rtrim(t.anamo(a));
  std::string f = fmta(n, 4).insert(0, 1, ' ');
  if (!old) {
    if (f[4] != ' ') f = fmta(n, 4) + " ";
    return f;
  }
  int b = t.ibond(1, a);
  if (t.iael(a) == 1 && b >= 1 && b <= t.na) {
    std::string bn = textutil::rtrim(t.anamo(b));
    if (n.size() > bn.size() && n.back() >= '0' && n.back() <= '9')
      return fmta(n.back() + n.substr(0, n.size() - 1), 5);
  }
  return f;
}

std::string extra_digits(double x, double y, double z) {
  const double c[3] = {x, y, z};
  int flag = 0, dig[3];
  for (int k = 0; k < 3; ++k) {
    bool neg = false;
    lost_digit(c[k], dig[k], neg);
    if (neg) flag |= 1 << k;
  }
  std::string f = flag ? fmti(flag, 2) : std::string("  ");
  return f + char('0' + dig[0]) + "." + char('0' + dig[1]) + char('0' + dig[2]);
}

double digit_increment(int code, int bit, int digit) {
  float inc = float(digit) * 0.0001f;
  return double((code >> bit) & 1 ? -inc : inc);
}

std::string pdb_date(const std::string& date) {
  static const char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  int m = 0;
  if (date.size() >= 10) m = (date[3] - '0') * 10 + (date[4] - '0');
  std::string mon = m >= 1 && m <= 12 ? std::string(kMonths + 3 * (m - 1), 3) : std::string("???");
  return date.substr(0, 2) + "-" + mon + "-" + (date.size() >= 10 ? date.substr(8, 2) : "??");
}

}  // namespace corfield

const std::vector<int>& corserials() { return serials; }

bool putcor(std::ostream& out, int mode, const LArr& marks, double bfactor,
            const std::string& chainids, bool old) {
  const Telvadata& t = telvadata;
  serials.assign(size_t(t.na) + 1, 0);
  if (mode < kCorOwn || mode > kCorPdbDigits) return true;
  int nchains = count_chains(chainids);
  auto chain = [&](int a) { return chainids[size_t(t.iar(a) - 1)]; };
  if (mode == kCorOwn || mode == kCorConnect) {
    // Bonded atoms may come later in the table: serial numbers first.
    std::vector<int> serial(size_t(t.na) + 1, 0);
    int n = 0;
    for (int a = 1; a <= t.na; ++a)
      if (written(a, marks, nchains, false, chain(a))) serial[size_t(a)] = ++n;
    serials = serial;
    for (int a = 1; a <= t.na; ++a) {
      if (!serial[size_t(a)]) continue;
      if (!fits(a, serial[size_t(a)], mode, bfactor)) return false;
      std::string l = own_line(a, serial[size_t(a)]);
      if (mode == kCorConnect)
        for (int k = 1; k <= 4; ++k) {
          int b = t.ibond(k, a);
          l += fmti(b >= 1 && b <= t.na ? serial[size_t(b)] : 0, 6);
        }
      out << l << "\n";
    }
    return true;
  }
  int n = 0;
  for (int a = 1; a <= t.na; ++a) {
    if (!written(a, marks, nchains, true, chain(a))) continue;
    serials[size_t(a)] = ++n;
    if (!fits(a, n, mode, bfactor)) return false;
    out << atom_record(a, n, mode, bfactor, chain(a), old) << "\n";
    // The chain goes on across a linker that leads back into it (a gap).
    int b = a + 1;
    while (b <= t.na && chain(b) == '-') ++b;
    if (b > t.na || chain(b) != chain(a)) {
      if (!fits(a, ++n, mode, bfactor)) return false;
      out << ter_record(a, n, chain(a)) << "\n";
    }
  }
  return true;
}
