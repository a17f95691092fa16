// Coordinate reader: one structure per call from an own-format or PDB file,
// mapped onto the molecule by residue and atom name; torsion angles from the
// coordinates and the choice between a flexible and a rigid structure.
#include "files/coords.h"

#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "files/angles.h"
#include "files/framefit.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/superpose.h"

namespace {

constexpr int kLineLen = 200;
constexpr double kPresent = 1e8;
constexpr char kDigitsRemark[] = "B-FACTOR COLUMN STORES ADDITIONAL COORDINATE DIGITS";

// State that lives from one call to the next of the same file.
struct CorState {
  std::string line;          // first record of the next structure
  int nstruct = 0;           // number of the structure within the file
  bool digits = false;       // the file announced extra coordinate digits
  std::vector<double> tfs;   // target-function values by structure number, -1 unset
  std::string own_chains;    // chains numbered as the molecule numbers its residues
} g;

// One atom record, whichever the format.
struct Record {
  std::string atom, res;
  int num = 0;
  double x[3] = {0, 0, 0};
};

void line_error(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

bool present(int a) {
  const Telvadata& t = telvadata;
  return std::fabs(t.coo(1, a)) < kPresent && std::fabs(t.coo(2, a)) < kPresent &&
         std::fabs(t.coo(3, a)) < kPresent;
}

// Real number filling columns col .. col+w-1 (1-based); blanks alone do not read.
bool field_real(const std::string& p, int col, int w, double& v) {
  return textio::readreal(p.substr(size_t(col - 1), size_t(w)), v);
}

bool read_own(std::string p, Record& r) {
  // A number running over the last column of the residue number or of z (a
  // non-blank on both sides of the edge, where the layout has a blank or the
  // end of the line) would be read cut, as another value: the line is
  // refused. The coordinate fields may touch, a value filling its columns.
  for (size_t edge : {17u, 56u})
    if (p.size() > edge && p[edge - 1] != ' ' && p[edge] != ' ') return false;
  p.resize(56, ' ');
  r.atom = textutil::trim(p.substr(6, 5));
  r.res = textutil::trim(p.substr(18, 5));
  if (!textio::readint(p.substr(11, 6), r.num)) return false;
  return field_real(p, 24, 11, r.x[0]) && field_real(p, 35, 11, r.x[1]) &&
         field_real(p, 46, 11, r.x[2]);
}

// Digit of a single column; a blank counts as 0.
bool digit_at(char c, int& d) {
  if (c == ' ') return d = 0, true;
  if (c < '0' || c > '9') return false;
  d = c - '0';
  return true;
}

bool read_digits(const std::string& p, Record& r) {
  int code = 0, dig[3];
  std::string s = p.substr(60, 2);
  if (s != "  " && !textio::readintbn(s, code)) return false;
  if (!digit_at(p[62], dig[0]) || !digit_at(p[64], dig[1]) || !digit_at(p[65], dig[2])) return false;
  for (int k = 0; k < 3; ++k) r.x[k] += corfield::digit_increment(code, k, dig[k]);
  return true;
}

void pdb_remark(const std::string& line) {
  if (line.find(kDigitsRemark) != std::string::npos) g.digits = true;
  size_t p = line.find("Structure");
  if (p == std::string::npos) return;
  std::string rest = line.substr(p + 9);
  size_t c = rest.find(',');
  if (c != std::string::npos) rest.resize(c);
  int k = 0;
  // A structure number outside 1..100000 names no structure of a file.
  if (!textio::readint(rest, k) || k < 1 || k > 100000) return;
  if (int(g.tfs.size()) < k) g.tfs.resize(size_t(k), -1.0);
  g.tfs[size_t(k - 1)] = gettf(line);
}

// Residue of each residue identifier (chain letter and number).
const std::unordered_map<std::string, int>& rid_numbers() {
  static std::unordered_map<std::string, int> m;
  m.clear();
  const Telvadata& t = telvadata;
  for (int i = 1; i <= t.nr; ++i) m.emplace(textio::rtrim(t.rid(i)), t.ir(i));
  return m;
}

// A residue name of a record agrees with the molecule's, also where the
// record holds its first three characters only.
bool name_agrees(const std::string& name, int i) {
  std::string own = textutil::trim(telvadata.rnam(i));
  return name == own || (name.size() == 3 && own.compare(0, 3, name) == 0);
}

// The chains of a PDB file that carry the molecule's own residue numbers
// rather than the numbers of its residue identifiers. A file this program
// wrote holds the numbers of chains raised past the chains before them (B 1-4
// written as B 101-104); where such a number is also the identifier of
// another residue of the chain (B 101 of B 1-4, 101-104), taking it as the
// identifier would put the records on the wrong residues. Each chain goes by
// the reading under which more of its residues exist with the names the
// records give; where both find as many, the identifiers, unless the header
// says this program wrote the file (a part of a chain written, B 101-104 of
// B 1-4, 101-104). The first structure of the file decides; the stream is
// put back where it was.
std::string own_numbered_chains(std::istream& in) {
  const Telvadata& t = telvadata;
  std::map<std::string, int> by_id;
  std::map<std::pair<char, int>, int> by_number;
  bool raised = false;
  for (int i = 1; i <= t.nr; ++i) {
    std::string id = textio::rtrim(t.rid(i));
    if (id.empty()) continue;
    by_id.emplace(id, i);
    by_number.emplace(std::make_pair(id[0], t.ir(i)), i);
    int n = 0;
    raised = raised || !textio::readint(id.substr(1), n) || n != t.ir(i);
  }
  if (!raised) return "";
  std::streampos start = in.tellg();
  if (start == std::streampos(-1)) return "";
  std::map<char, std::set<std::pair<int, std::string>>> keys;
  std::string line;
  bool ours = false;
  while (textio::getline(in, line, kLineLen)) {
    // The header as this program writes it, plain or with its details.
    ours = ours || (line.compare(0, 6, "HEADER") == 0 && line.find(" FROM TELVA ") != std::string::npos) ||
           (line.compare(0, 6, "REMARK") == 0 && line.find("PROGRAM     : TELVA ") != std::string::npos);
    if (line.compare(0, 6, "ENDMDL") == 0) break;
    if (line.compare(0, 5, "ATOM ") != 0) continue;
    line.resize(66, ' ');
    int num = 0;
    if (!textio::readintbn(line.substr(22, 4), num)) continue;
    char chain = line[21] == ' ' ? 'A' : line[21];
    keys[chain].emplace(num, textutil::trim(line.substr(17, 4)));
  }
  in.clear();
  in.seekg(start);
  std::string own;
  for (const auto& [chain, set] : keys) {
    int ids = 0, numbers = 0;
    bool differ = false;
    for (const auto& [num, name] : set) {
      auto a = by_id.find(std::string(1, chain) + textio::cut(intstr(num), 4));
      auto b = by_number.find({chain, num});
      int i = a == by_id.end() ? 0 : a->second, j = b == by_number.end() ? 0 : b->second;
      differ = differ || i != j;
      ids += i > 0 && name_agrees(name, i);
      numbers += j > 0 && name_agrees(name, j);
    }
    if (differ && (numbers > ids || (ours && numbers == ids && numbers > 0))) own += chain;
  }
  return own;
}

// One call's reading of the lines of one structure.
class Reader {
 public:
  Reader(std::istream& in, int& format, const std::string& chains, double& tf, int mode)
      : in_(in), format_(format), chains_(textio::rtrim(chains)), tf_(tf), mode_(mode),
        seen_(size_t(telvadata.nr) + 1, 0) {}

  // Returns the continuation state; false after an error (message given).
  bool run(int& next, bool cont) {
    int lnum = cont ? next - 1 : 0;
    next = -1;
    bool use_kept = cont;
    const auto& rids = rid_numbers();
    std::string line;
    for (;;) {
      if (use_kept) {
        line = g.line;
        use_kept = false;
      } else if (!textio::getline(in_, line, kLineLen)) {
        if (in_.bad()) return line_error(lnum + 1, ""), false;
        // A head cut short by the end of the file.
        if (head_ > 0) return line_error(lnum, headline_), false;
        return true;
      }
      ++lnum;
      if (head_ > 0) headline_ = line;
      Record r;
      int got = format_ == 1 ? own_line(line, lnum, r) : pdb_line(line, lnum, r, rids);
      if (got < 0) return false;
      if (got == 0) continue;
      if (got == 2) return true;
      int k = residue(r);
      if (haverr()) return false;
      if (k < 1) continue;
      if (k != last_ && seen_[size_t(k)]) {
        next = lnum;
        g.line = line;
        return true;
      }
      seen_[size_t(k)] = 1;
      last_ = k;
      int a = iatom(r.atom, k, mode_);
      if (haverr()) return false;
      Telvadata& t = telvadata;
      if (a < 1 || (t.iael(a) == 0 && t.ipseud == 0)) continue;
      // A coordinate too far out for any structure marks the atom as one
      // without coordinates, as every later step takes it, so that no
      // superposition or angle is computed from it.
      const bool far = !(std::fabs(r.x[0]) < kPresent && std::fabs(r.x[1]) < kPresent && std::fabs(r.x[2]) < kPresent);
      // Nearer, a coordinate is one the coordinate writers can write again.
      if (!far && !quantity::writablecoordinates(r.x)) {
        double v = r.x[0];
        for (double x : r.x)
          if (!(x >= quantity::kCoordLo && x <= quantity::kCoordHi)) v = x;
        errmsg("Coordinate " + strp(numstr(v, 9)) + " out of range (at least " + strp(numstr(quantity::kCoordLo, 9)) +
               " and at most " + strp(numstr(quantity::kCoordHi, 9)) + ").");
        return line_error(lnum, line), false;
      }
      for (int m = 0; m < 3; ++m) t.coo(m + 1, a) = far ? kNoCoord : r.x[m];
      ++placed_;
    }
  }

  // Records of the structure that gave an atom its coordinates.
  int placed() const { return placed_; }

 private:
  std::istream& in_;
  int& format_;
  std::string chains_;
  double& tf_;
  int mode_;
  std::vector<char> seen_;
  int last_ = 0, placed_ = 0;
  char first_chain_ = ' ';
  int cnum_ = 0, ck_ = 0;
  std::string cname_;
  bool cached_ = false;
  int head_ = 0;          // lines of a head within the file still to come
  std::string headline_;  // the last of them read

  // 1 a record, 0 a line passed over, 2 the end of the structure, -1 an error.
  int own_line(std::string& line, int lnum, Record& r) {
    textio::uncomment(line);
    if (textutil::trim(line).empty()) return 0;
    if (lnum == 1) tf_ = gettf(line);
    if (lnum <= 3) return 0;
    // The three head lines of a file written after this one (a write with
    // append) are passed over; the value of its first line goes to the
    // structure that follows them.
    if (head_ > 0) {
      const std::string want = head_ == 2 ? "TELVA " : "Number of residues:";
      if (line.compare(0, want.size(), want) != 0) return line_error(lnum, line), -1;
      --head_;
      return 0;
    }
    if (!read_own(line, r)) {
      if (line.find("from TELVA") == std::string::npos) return line_error(lnum, line), -1;
      head_ = 2;
      const size_t k = size_t(g.nstruct) + 1;
      if (g.tfs.size() < k) g.tfs.resize(k, -1.0);
      g.tfs[k - 1] = gettf(line);
      return 0;
    }
    return 1;
  }

  int pdb_line(const std::string& line, int lnum, Record& r,
               const std::unordered_map<std::string, int>& rids) {
    if (textutil::trim(line).empty()) return 0;
    if (line.compare(0, 6, "HEADER") == 0) tf_ = gettf(line);
    if (line.compare(0, 6, "REMARK") == 0) pdb_remark(line);
    if (line.compare(0, 5, "ATOM ") != 0) return 0;
    if (!g.digits) format_ = 2;
    std::string p = line;
    p.resize(66, ' ');
    char chain = p[21] == ' ' ? 'A' : p[21];
    if (!textio::readintbn(p.substr(22, 4), r.num) || !field_real(p, 31, 8, r.x[0]) ||
        !field_real(p, 39, 8, r.x[1]) || !field_real(p, 47, 8, r.x[2]))
      return line_error(lnum, line), -1;
    if (format_ == 3 && !read_digits(p, r)) return line_error(lnum, line), -1;
    // A residue of no chain, as a linker or the orientation frame is written,
    // goes with the chain it joins: it neither chooses nor ends the first.
    bool linker = chain == '-';
    if (first_chain_ == ' ' && !linker) first_chain_ = chain;
    if (chains_ == "first") {
      if (chain != first_chain_ && !linker) return 2;
    } else if (chains_ != "*" && chains_ != "all" && !match(chains_, std::string(1, chain))) {
      return 0;
    }
    if (g.own_chains.find(chain) == std::string::npos) {
      auto it = rids.find(std::string(1, chain) + textio::cut(intstr(r.num), 4));
      if (it != rids.end()) r.num = it->second;
    }
    if (!corfield::read_name(p.substr(12, 5), r.atom)) return 0;
    r.res = textutil::trim(p.substr(17, 4));
    return 1;
  }

  // Residue of a record; consecutive records of one residue ask only once.
  int residue(const Record& r) {
    if (cached_ && r.num == cnum_ && r.res == cname_) return ck_;
    ck_ = iresid(r.num, r.res, mode_);
    if (ck_ < 1) skipnote::add("residue number", " not in the sequence", std::to_string(r.num));
    cnum_ = r.num, cname_ = r.res, cached_ = true;
    return ck_;
  }
};

void pseudo_positions() {
  Telvadata& t = telvadata;
  for (int i = 1; i <= t.na; ++i) {
    int n = t.nqa1(i);
    if (n < 1) continue;
    double s[3] = {0, 0, 0};
    bool all = true;
    for (int k = 1; k <= n && all; ++k) {
      int m = t.iqa(k, i);
      all = present(m);
      for (int c = 0; c < 3 && all; ++c) s[c] += t.coo(c + 1, m);
    }
    if (!all) continue;
    bool had = present(i), off = false;
    for (int c = 0; c < 3; ++c) {
      s[c] /= n;
      off = off || std::fabs(t.coo(c + 1, i) - s[c]) > double(0.001f);
      t.coo(c + 1, i) = s[c];
    }
    if (had && off) wrnmsg("@_Inaccurate position for " + strp(adescr(i)) + " corrected.");
  }
}

// In skip mode the atoms go to the summary at the end of the read instead.
void report_missing(int mode) {
  const Telvadata& t = telvadata;
  if (mode == 2) {
    for (int a = 1; a <= t.na; ++a)
      if (!present(a)) skipnote::add("atom", " without coordinates", std::to_string(a));
    return;
  }
  int m = 0;
  for (int a = 1; a <= t.na; ++a) m += !present(a);
  if (m < 1) return;
  if (m <= 10 || inflev() >= 4)
    for (int a = 1; a <= t.na; ++a)
      if (!present(a)) wrnmsg("@_Coordinates of " + strp(adescr(a)) + " missing.");
  wrnmsg("Coordinates of " + plural(m, "atom") + " missing.");
}

// Torsion angles from the coordinates; returns the number of free ones defined.
int torsions_from_coordinates() {
  Telvadata& t = telvadata;
  int defined = 0;
  for (int k = 1; k <= t.nd; ++k) {
    double v = calang(k, 0);
    bool free = k <= t.ndfree;
    if (v > 2.0 * 3.141592653589793) {
      if (free) t.dval(k) = 0.0;
    } else if (free) {
      t.dval(k) = v;
      ++defined;
    } else if (std::fabs(v - t.dval(k)) > double(0.0001f)) {
      t.dval(k) = v;
    }
  }
  return defined;
}

// Keeps the generated coordinates when they match the coordinates as read
// within the tolerance after superposition; otherwise the structure is rigid.
void decide_flexible(int format) {
  Telvadata& t = telvadata;
  std::vector<double> read;
  read.reserve(size_t(3) * size_t(t.na + 1));
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) read.push_back(t.coo(c + 1, a));
  t.i0styp = 1;
  gener();
  std::vector<double> x, y;
  for (int a = 1; a <= t.na; ++a) {
    const double* r = &read[size_t(3 * a)];
    if (!(std::fabs(r[0]) < kPresent && std::fabs(r[1]) < kPresent && std::fabs(r[2]) < kPresent))
      continue;
    for (int c = 0; c < 3; ++c) x.push_back(t.coo(c + 1, a)), y.push_back(r[c]);
  }
  int np = int(x.size() / 3);
  double tol = double(0.003f) * std::sqrt(double(t.nr)) * (format == 2 ? 10.0 : 1.0);
  if (np <= 3) {
    wrnmsg("Too few atoms. Assuming a rigid structure.");
    t.i0styp = 2;
  } else if (rmsd(x.data(), y.data(), np, 0, nullptr, 0) > tol) {
    t.i0styp = 2;
  } else {
    return;
  }
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = read[size_t(3 * a + c)];
  gener();
}

}  // namespace

int getcor(std::istream& in, int& format, const std::string& chains, double& tf, int& next,
           int mode) {
  Telvadata& t = telvadata;
  bool cont = next > 0;
  if (!cont) {
    // Remarks and the digits announcement of one file do not carry over to the next.
    g.tfs.clear();
    g.digits = false;
    g.own_chains = format == 1 ? std::string() : own_numbered_chains(in);
  }
  for (int a = 1; a <= t.na; ++a)
    for (int c = 1; c <= 3; ++c) t.coo(c, a) = kNoCoord;
  g.nstruct = (cont ? g.nstruct : 0) + 1;
  tf = 0.0;
  Reader reader(in, format, chains, tf, mode);
  if (!reader.run(next, cont)) return 0;
  // A structure without one atom of the molecule is for the caller to refuse.
  if (reader.placed() == 0) return 0;
  if (g.nstruct <= int(g.tfs.size()) && g.tfs[size_t(g.nstruct - 1)] >= 0.0)
    tf = g.tfs[size_t(g.nstruct - 1)];
  pseudo_positions();
  report_missing(mode);
  int defined = torsions_from_coordinates();
  if (defined < t.ndfree) {
    t.i0styp = 2;
    if (mode != 2) wrnmsg(plural(t.ndfree - defined, "free angle") + " not defined.");
  }
  gencor(1);
  if (defined == t.ndfree) fit_frame_torsions();
  if (t.i0styp == 1 || t.i0styp == 2) {
    gener();
    return reader.placed();
  }
  decide_flexible(format);
  return reader.placed();
}
