// Records of the coordinate reader: atom lines of the own format and PDB
// ATOM records (with the extra coordinate digits of the B-factor column),
// the remarks that give structure values, and the loop over the records of
// one structure.
#include "files/correcords.h"

#include <cmath>
#include <set>

#include "files/angles.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/quantities.h"
#include "model/skipnote.h"

namespace correcords {
namespace {

using corchains::takes;

constexpr int kLineLen = 200;
constexpr double kPresent = 1e8;
constexpr char kDigitsRemark[] = "B-FACTOR COLUMN STORES ADDITIONAL COORDINATE DIGITS";

// One atom record, whichever the format.
struct Record {
  std::string atom, res;
  int num = 0;
  int file_num = 0;   // the number as the file gives it
  char chain = 'A';   // the record's chain (a blank counts as A)
  char absent = ' ';  // chain of a record whose residue the molecule lacks
  double x[3] = {0, 0, 0};
  bool lead = false;  // the PDB name field begins with a digit (1HB)
  char alt = 0;       // a digit in column 17, an alternate location or part of the name
  std::string bare;   // the name without column 17
};

// The name of a record whose name field begins with a digit in a file that
// numbers the protons of a group from 1, for residue k: raised by one where
// the residue numbers the group from 2 (1HB, 2HB as HB2, HB3 of a CH2; 1HB,
// 2HB, 3HB of a methyl stay HB1-HB3).
std::string raised_proton(const std::string& name, int k) {
  const char d = name.empty() ? ' ' : name.back();
  if (d < '1' || d > '8') return name;
  const std::string group = name.substr(0, name.size() - 1);
  if (iatom(group + "1", k, 2) > 0 || iatom(group + "2", k, 2) < 1) return name;
  return group + char(d + 1);
}

void line_error(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// The text of columns col .. col+w-1 (1-based) of a line, as far as it goes.
std::string field_held(const std::string& line, int col, int w) {
  return size_t(col - 1) < line.size() ? line.substr(size_t(col - 1), size_t(w)) : std::string();
}

// Real number filling columns col .. col+w-1 (1-based); blanks alone do not read.
bool field_real(const std::string& p, int col, int w, double& v) {
  return textio::readreal(p.substr(size_t(col - 1), size_t(w)), v);
}

bool read_own(std::string p, Record& r) {
  const std::string line = p;
  // A number running over the last column of the residue number or of z (a
  // non-blank on both sides of the edge, where the layout has a blank or the
  // end of the line) would be read cut, as another value: the line is
  // refused. The coordinate fields may touch, a value filling its columns.
  if (p.size() > 17 && p[16] != ' ' && p[17] != ' ')
    return textcheck::badfield("the residue number", "columns 12-17", field_held(line, 12, 7),
                               "a whole number ending in column 17"), false;
  if (p.size() > 56 && p[55] != ' ' && p[56] != ' ')
    return textcheck::badfield("the z coordinate", "columns 46-56", field_held(line, 46, 12),
                               "a finite number ending in column 56"), false;
  p.resize(56, ' ');
  r.atom = textutil::trim(p.substr(6, 5));
  r.res = textutil::trim(p.substr(18, 5));
  if (!textio::readint(p.substr(11, 6), r.num))
    return textcheck::badfield("the residue number", "columns 12-17", field_held(line, 12, 6), "a whole number"),
           false;
  for (int k = 0; k < 3; ++k)
    if (!field_real(p, 24 + 11 * k, 11, r.x[k]))
      return textcheck::badfield(std::string("the ") + "xyz"[k] + " coordinate",
                                 "columns " + std::to_string(24 + 11 * k) + "-" + std::to_string(34 + 11 * k),
                                 field_held(line, 24 + 11 * k, 11), "a finite number"),
             false;
  return true;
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

void pdb_remark(const std::string& line, FileState& g) {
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

// One call's reading of the lines of one structure.
class Reader {
 public:
  Reader(std::istream& in, int& format, const std::string& chains, double& tf, int mode, FileState& file)
      : in_(in), format_(format), chains_(file.chains.selection(textio::rtrim(chains))), tf_(tf), mode_(mode),
        g(file), gc(file.chains), seen_(size_t(telvadata.nr) + 1, 0), first_chain_(file.chains.first()) {
    // The three letters a PDB record gives of the molecule's longer names.
    if (format_ != 1)
      for (int i = 1; i <= telvadata.nr; ++i) {
        const std::string own = textutil::trim(telvadata.rnam(i));
        if (own.size() > 3) cut_names_.insert(own.substr(0, 3));
      }
  }

  // Returns the continuation state; false after an error (message given).
  bool run(int& next, bool cont) {
    int lnum = cont ? next - 1 : 0;
    next = -1;
    bool use_kept = cont;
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
      // A MODEL record after atoms of the molecule begins the next
      // structure, also where the models hold one residue alone (the
      // residue met again would not tell).
      if (format_ != 1 && last_ > 0 && line.compare(0, 5, "MODEL") == 0) {
        next = lnum;
        g.line = line;
        return true;
      }
      Record r;
      int got = format_ == 1 ? own_line(line, lnum, r) : pdb_line(line, lnum, r);
      if (got < 0) return false;
      if (got == 0) continue;
      if (got == 2) return true;
      // A refusal names the record at fault, whatever the check that refused it.
      if (r.absent != ' ' && !gc.absent(r.absent, r.num, mode_)) return line_error(lnum, line), false;
      if (r.absent != ' ') continue;
      int k = residue(r);
      if (haverr()) {
        textcheck::fault("The molecule has no residue " + r.res + " " + std::to_string(r.num) +
                         ": unknown=skip or unknown=warning passes over its records.");
        return line_error(lnum, line), false;
      }
      if (k < 1) continue;
      const char by = seen_[size_t(k)];
      // In a molecule without chain letters a later chain never fills a gap
      // of a chain before it: its residues there are passed over and named.
      if (by == 0 && !gc.lettered() && r.chain != '-') {
        char gap = 0;
        for (const auto& [c, top] : top_)
          if (c != r.chain && top > k) gap = c;
        if (gap) {
          if (mode_ == 0) {
            errmsg("Residue " + intp(r.file_num) + " of chain " + strp(std::string(1, r.chain)) +
                   " falls in a gap of chain " + strp(std::string(1, gap)) + " (unknown=skip passes over it).");
            return line_error(lnum, line), false;
          }
          gc.gapped(r.chain, gap, r.file_num);
          continue;
        }
      }
      if (by != 0 && by != r.chain) {
        if (!gc.fallen(r.chain, by, r.file_num, mode_)) return line_error(lnum, line), false;
        continue;
      }
      if (k != last_ && by != 0) {
        next = lnum;
        g.line = line;
        return true;
      }
      seen_[size_t(k)] = r.chain;
      if (r.chain != '-') top_[r.chain] = std::max(top_[r.chain], k);
      last_ = k;
      std::string name = r.atom;
      // A digit in column 17 that makes no atom name of the residue is an
      // alternate location: the first (1) is read, the others passed over,
      // as B-Z after A.
      if (r.alt != 0 && iatom(name, k, 2) < 1) {
        if (r.alt != '1') continue;
        name = r.bare;
      }
      if (r.lead && gc.protons_from_one()) name = raised_proton(name, k);
      int a = iatom(name, k, mode_);
      Telvadata& t = telvadata;
      if (haverr()) {
        // The molecule's residue, which the record's name need not be.
        const std::string own = textutil::trim(t.rnam(k));
        const bool same = t.ir(k) == r.file_num && (own == r.res || (r.res.size() == 3 && own.compare(0, 3, r.res) == 0));
        textcheck::fault("Residue " + own + " " + std::to_string(t.ir(k)) + " of the molecule" +
                         (!same
                              ? " (" + r.res + " " + std::to_string(r.file_num) + " in the file)"
                              : std::string()) +
                         " has no atom " + name + ": unknown=skip or unknown=warning passes over such atoms.");
        return line_error(lnum, line), false;
      }
      if (a < 1 || (t.iael(a) == 0 && t.ipseud == 0)) continue;
      if (size_t(a) >= atom_seen_.size()) atom_seen_.resize(std::max(size_t(t.na), size_t(a)) + 1, 0);
      if (atom_seen_[size_t(a)]) {
        // In the own format an atom met again begins the next structure,
        // also where the structures hold one residue alone; in a PDB file
        // it is a second record of the atom: the first is kept.
        if (format_ != 1) {
          gc.twice(r.chain, k, r.file_num, textutil::trim(t.anam(a)));
          continue;
        }
        next = lnum;
        g.line = line;
        return true;
      }
      atom_seen_[size_t(a)] = 1;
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
  FileState& g;
  corchains::FileChains& gc;
  std::vector<char> seen_;
  std::map<char, int> top_;  // the last residue each chain placed, in the molecule's order
  char first_chain_;
  int last_ = 0, placed_ = 0;
  std::vector<char> atom_seen_;  // atoms a record gave coordinates in this structure
  std::set<std::string> cut_names_;  // first three letters of longer residue names
  int cnum_ = 0, ck_ = 0;
  std::string cname_;
  bool cached_ = false;
  char atom_chain_ = 0;   // chain of the last ATOM record taken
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
      textcheck::nofault();
      head_ = 2;
      const size_t k = size_t(g.nstruct) + 1;
      if (g.tfs.size() < k) g.tfs.resize(k, -1.0);
      g.tfs[k - 1] = gettf(line);
      return 0;
    }
    return 1;
  }

  int pdb_line(const std::string& line, int lnum, Record& r) {
    if (textutil::trim(line).empty()) return 0;
    if (line.compare(0, 6, "HEADER") == 0) tf_ = gettf(line);
    if (line.compare(0, 6, "REMARK") == 0) pdb_remark(line, g);
    if (line.compare(0, 3, "TER") == 0 || line.compare(0, 5, "MODEL") == 0 || line.compare(0, 6, "ENDMDL") == 0)
      gc.boundary(line, atom_chain_);
    if (line.compare(0, 6, "HETATM") == 0) {
      gc.het_record(line, chains_, first_chain_);
      return 0;
    }
    if (line.compare(0, 5, "ATOM ") != 0) return 0;
    if (!g.digits) format_ = 2;
    std::string p = line;
    p.resize(66, ' ');
    const char chain = gc.chain(line);
    if (chain == corfield::SegmentChains::kPastZ) return 0;
    if (!textio::readintbn(p.substr(22, 4), r.num)) {
      textcheck::badfield("the residue number", "columns 23-26", field_held(line, 23, 4), "a whole number");
      return line_error(lnum, line), -1;
    }
    for (int k = 0; k < 3; ++k)
      if (!field_real(p, 31 + 8 * k, 8, r.x[k])) {
        textcheck::badfield(std::string("the ") + "xyz"[k] + " coordinate",
                            "columns " + std::to_string(31 + 8 * k) + "-" + std::to_string(38 + 8 * k),
                            field_held(line, 31 + 8 * k, 8), "a finite number");
        return line_error(lnum, line), -1;
      }
    if (format_ == 3 && !read_digits(p, r)) return line_error(lnum, line), -1;
    // A residue of no chain, as a linker or the orientation frame is written,
    // goes with the chain it joins: it neither chooses nor ends the first.
    bool linker = chain == '-';
    // The records of other chains are passed over, not taken as the end of
    // the file: the models after the first are read too.
    if (first_chain_ == ' ' && !linker) first_chain_ = chain;
    if (!(linker && chains_ == "first") && !takes(chains_, chain, first_chain_)) return 0;
    atom_chain_ = chain;
    // HETATM residues before this record of their chain lie inside it.
    gc.atom_taken(chain);
    if (!corfield::read_name(p.substr(12, 5), r.atom)) return 0;
    r.lead = p[12] >= '0' && p[12] <= '9';
    if (p[16] >= '1' && p[16] <= '9' && !textutil::trim(p.substr(12, 4)).empty()) {
      r.alt = p[16];
      corfield::read_name(p.substr(12, 4), r.bare);
    }
    // A residue with an insertion code (column 27) is another residue than
    // the one its number names: the molecule has no place for it, and its
    // atoms would overwrite that residue's. It is passed over and named.
    if (p[26] != ' ') return gc.inserted(chain, r.num, p[26]), 0;
    r.file_num = r.num;
    r.chain = chain;
    gc.chain_reaches(chain, r.num);
    gc.place(chain, linker, r.num, r.absent);
    r.res = textutil::trim(p.substr(17, 4));
    return 1;
  }

  // The residue name of a record as the molecule names it: a PDB record
  // holds three characters of a longer name (CYS of CYSS, as written with a
  // B-factor, or as a deposited file names a bridged cysteine).
  std::string pdb_name(const Record& r) const {
    const Telvadata& t = telvadata;
    if (format_ == 1 || r.res.size() != 3 || !cut_names_.count(r.res)) return r.res;
    for (int i = 1; i <= t.nr; ++i)
      if (t.ir(i) == r.num) {
        const std::string own = textutil::trim(t.rnam(i));
        return own.size() > 3 && own.compare(0, 3, r.res) == 0 ? own : r.res;
      }
    return r.res;
  }

  // Residue of a record; consecutive records of one residue ask only once.
  int residue(const Record& r) {
    if (cached_ && r.num == cnum_ && r.res == cname_) return ck_;
    ck_ = iresid(r.num, pdb_name(r), mode_);
    if (ck_ < 1) skipnote::add("residue number", " not in the sequence", std::to_string(r.num));
    cnum_ = r.num, cname_ = r.res, cached_ = true;
    return ck_;
  }
};

}  // namespace

int read_structure(std::istream& in, int& format, const std::string& chains, double& tf, int& next, bool cont,
                   int mode, FileState& file) {
  Reader reader(in, format, chains, tf, mode, file);
  if (!reader.run(next, cont)) return -1;
  return reader.placed();
}

}  // namespace correcords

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

double digit_increment(int code, int bit, int digit) {
  float inc = float(digit) * 0.0001f;
  return double((code >> bit) & 1 ? -inc : inc);
}

}  // namespace corfield
