// PDB header and trailer: the deposition remarks, SEQRES, HELIX and TURN
// records from the secondary structure, SSBOND and the crystallographic
// placeholders; CONECT records of disulfide bridges and END.
#include "files/pdbheader.h"

#include <algorithm>
#include <iostream>

#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/diststat.h"
#include "model/geometry.h"
#include "model/telvadata.h"

namespace {

using textio::fmta;
using textio::fmti;

SsSource ss_source = nullptr;

// Without the hydrogen-bond analysis registered (a program built without
// it): no letters and no turn markers, so no HELIX or TURN records.
void no_ss(int, int nres, SsData& ss) {
  ss.chir = ss.summary = std::string(size_t(nres), ' ');
  for (auto& r : ss.rows) r = ss.summary;
}

char at(const std::string& s, int i) { return i >= 1 && i <= int(s.size()) ? s[size_t(i - 1)] : ' '; }

int ss_class(char c) {
  switch (c) {
    case 'H': return 1;
    case 'I': return 2;
    case 'G': return 3;
    case 'E': return 4;
    case 't': return 5;
    default: return 0;
  }
}

std::string name3(const std::vector<std::string>& names, int i) { return fmta(names[size_t(i - 1)], 3); }
char chain(const std::string& chains, int i) { return at(chains, i); }

// Alpha-helix class of an entry without a chirality mark: right-handed.
constexpr int kDefaultAlpha = 1;

// One header record in the making. Readers take the records by columns, so
// a number wider than the columns the PDB format gives it (which would shift
// the fields after it, or show as asterisks) leaves the record out, with a
// warning that names the number.
struct Record {
  std::string text, bad;
  explicit Record(const std::string& head) : text(head) {}
  Record& put(const std::string& s) {
    text += s;
    return *this;
  }
  Record& put(char c) {
    text += c;
    return *this;
  }
  Record& num(long long v, int w, const std::string& what) {
    std::string f = fmti(v, w);
    if (f[0] == '*' && bad.empty()) bad = what + " " + std::to_string(v);
    text += f;
    return *this;
  }
};

void emit(std::ostream& out, const Record& r, const std::string& kind) {
  if (r.bad.empty())
    out << r.text << "\n";
  else
    wrnmsg(kind + " record left out: " + r.bad + " does not fit its PDB columns.");
}

}  // namespace

void regss(SsSource source) { ss_source = source; }

void write_seqres(std::ostream& out, char chain, const std::vector<std::string>& names) {
  const int n = int(names.size());
  // Columns 8-10 serial, 12 chain, 14-17 residue count; up to 9999 residues
  // need at most 770 records, so the serial always fits when the count does.
  if (fmti(n, 4)[0] == '*') {
    wrnmsg("SEQRES records of chain " + std::string(1, chain) + " left out: residue count " + std::to_string(n) +
           " does not fit its PDB columns.");
    return;
  }
  for (int rec = 1, r = 0; r < n; ++rec) {
    out << "SEQRES" << fmti(rec, 4) << " " << chain << fmti(n, 5) << "  ";
    for (int m = 0; m < 13 && r < n; ++m, ++r) out << fmta(names[size_t(r)], 3) << " ";
    out << "\n";
  }
}

void write_ssbond(std::ostream& out, int k, int res1, int res2, char chain1, char chain2) {
  // Columns 8-10 serial, 16 and 30 chains, 18-21 and 32-35 residue numbers.
  Record r("SSBOND ");
  r.num(k, 3, "serial number").put(std::string(" CYS ") + chain1 + " ").num(res1, 4, "residue number");
  r.put(std::string("    CYS ") + chain2 + " ");
  r.num(res2, 4, "residue number");
  emit(out, r, "SSBOND");
}

void write_conect(std::ostream& out, int serial1, int serial2) {
  // Columns 7-11 and 12-16 atom serial numbers.
  Record r("CONECT");
  r.num(serial1, 5, "atom serial number").num(serial2, 5, "atom serial number");
  emit(out, r, "CONECT");
}

void push(std::vector<int>& list, int marker, int value) {
  auto p = std::find(list.begin(), list.end(), marker);
  if (p != list.end()) *p = value;
}

void analyze_ss_data(const std::string& summary, int n, std::vector<int> lists[5]) {
  for (int c = 0; c < 5; ++c) lists[c].assign(size_t(std::max(n, 0)), kNoPos);
  for (int i = 1; i <= n; ++i) {
    int c = ss_class(at(summary, i));
    if (c == 0) continue;
    bool left = i > 1 && ss_class(at(summary, i - 1)) == c;
    bool right = i < n && ss_class(at(summary, i + 1)) == c;
    if (left != right) push(lists[c - 1], kNoPos, i);
  }
}

void get_turn_info(const std::string rows[3], int n, std::vector<int>& turns, const std::string& summary) {
  std::vector<int> out(turns.size(), kNoPos);
  auto marked = [&](int i, const char* marks) {
    for (int r = 0; r < 3; ++r)
      if (std::string(marks).find(at(rows[r], i)) != std::string::npos && at(rows[r], i) != ' ') return true;
    return false;
  };
  auto open = [&](int i) { return at(summary, i) == ' ' || at(summary, i) == 't'; };
  for (size_t k = 0; k < turns.size(); k += 2) {
    int s = turns[k];
    if (s == kNoPos) break;
    int e = k + 1 < turns.size() ? turns[k + 1] : kNoPos;
    if (e == kNoPos) break;
    if (s > 1 && open(s - 1) && marked(s - 1, "X>")) --s;
    if (e < n && open(e + 1) && marked(e + 1, "X><")) ++e;
    if (e - s >= 2) {
      push(out, kNoPos, s);
      push(out, kNoPos, e);
    }
  }
  turns = out;
}

void get_helix_chirality(const std::string& chir, const std::vector<int>& alpha, int n,
                         std::vector<int>& classes) {
  classes.assign(size_t(std::max(n, 0)), kNoPos);
  for (size_t k = 0; k < alpha.size() && k < classes.size(); ++k) {
    if (alpha[k] == kNoPos) break;
    char c = at(chir, alpha[k]);
    if (c == '+') classes[k] = 1;
    if (c == '-') classes[k] = 6;
  }
  std::cout << " get_helix_chirality: check suspended\n";
}

void write_pdb_helix(const std::vector<std::string>& names, const std::vector<int>& numbers, int n,
                     const std::string& chains, const std::vector<int> lists[5],
                     const std::vector<int>& alpha, std::ostream& out) {
  int last = 0, serial = 0;
  for (int k = 1; k <= n / 2; ++k) {
    int best = 1000, cls = -1;
    size_t pos = 0;
    for (int c = 0; c < 3; ++c)
      for (size_t e = 0; e + 1 < lists[c].size(); e += 2) {
        int s = lists[c][e];
        if (s == kNoPos) break;
        int gap = s - last;
        if (gap > 0 && gap < best) best = gap, cls = c, pos = e;
      }
    if (cls < 0) return;
    int s = lists[cls][pos], e = lists[cls][pos + 1];
    last = s;
    // A helix runs within one chain; none stands on a linker.
    if (chain(chains, s) == '-' || chain(chains, s) != chain(chains, e)) continue;
    ++serial;
    int hclass = cls == 1 ? 3 : cls == 2 ? 5 : (pos < alpha.size() && alpha[pos] != kNoPos ? alpha[pos] : kDefaultAlpha);
    // Columns 8-10 serial, 12-14 identifier, 22-25 and 34-37 residue
    // numbers, 39-40 class, 72-76 length.
    Record r("HELIX  ");
    r.num(serial, 3, "serial number").put(' ').num(serial, 3, "helix identifier").put(' ').put(name3(names, s)).put(' ');
    r.put(chain(chains, s)).put(' ').num(numbers[size_t(s - 1)], 4, "residue number").put("  ");
    r.put(name3(names, e)).put(' ').put(chain(chains, e)).put(' ').num(numbers[size_t(e - 1)], 4, "residue number");
    r.put(' ').num(hclass, 2, "helix class").put(std::string(31, ' ')).num(e - s + 1, 5, "helix length");
    emit(out, r, "HELIX");
  }
}

void write_pdb_turns(const std::vector<int>& turns, int, std::ostream& out,
                     const std::vector<std::string>& names, const std::vector<int>& numbers,
                     const std::string& chains) {
  int k = 0;
  for (size_t p = 0; p + 1 < turns.size(); p += 2) {
    int s = turns[p], e = turns[p + 1];
    if (s == kNoPos || e == kNoPos) break;
    if (chain(chains, s) == '-' || chain(chains, s) != chain(chains, e)) continue;
    ++k;
    // Columns 8-10 serial, 12-14 identifier, 21-24 and 32-35 residue
    // numbers (the PDB format's fields; numbers of up to three characters
    // stand in columns 22-24 and 33-35 as before).
    Record r("TURN   ");
    r.num(k, 3, "serial number").put(' ');
    if (k < 100)
      r.put(k < 10 ? "T0" : "T").put(std::to_string(k));
    else
      r.num(k, 3, "turn identifier");
    r.put(' ').put(name3(names, s)).put(' ').put(chain(chains, s)).num(numbers[size_t(s - 1)], 4, "residue number");
    r.put("  ").put(name3(names, e)).put(' ').put(chain(chains, e)).num(numbers[size_t(e - 1)], 4, "residue number");
    emit(out, r, "TURN");
  }
}

void use_ss_data(int minstr, int n, const std::vector<std::string>& names, const std::vector<int>& numbers,
                 const std::string& chains, std::ostream& out) {
  SsData ss;
  (ss_source ? ss_source : no_ss)(minstr, n, ss);
  std::vector<int> lists[5];
  analyze_ss_data(ss.summary, n, lists);
  get_turn_info(ss.rows, n, lists[4], ss.summary);
  std::vector<int> alpha;
  get_helix_chirality(ss.chir, lists[0], n, alpha);
  write_pdb_helix(names, numbers, n, chains, lists, alpha, out);
  write_pdb_turns(lists[4], n, out, names, numbers, chains);
}

std::vector<std::pair<int, int>> declared_disulfides() {
  const Telvadata& t = telvadata;
  std::vector<std::pair<int, int>> pairs;
  for (int k = 1; k <= t.nlink0; ++k) {
    const int a = t.ialink(1, k), b = t.ialink(2, k);
    if (a >= 1 && b >= 1 && a <= t.na && b <= t.na && t.iael(a) == 16 && t.iael(b) == 16)
      pairs.emplace_back(std::min(a, b), std::max(a, b));
  }
  return pairs;
}

std::vector<std::pair<int, int>> disulfides() {
  const Telvadata& t = telvadata;
  // A declared link is the sulfur's second bond: the pairing rule below,
  // which takes sulfurs of one bond, does not see it.
  std::vector<std::pair<int, int>> pairs = declared_disulfides();
  auto sulfur = [&](int a) { return t.iael(a) == 16 && t.nbond(a) == 1; };
  for (int i = 1; i <= t.na; ++i) {
    if (!sulfur(i)) continue;
    int partner = 0;
    double best = 0.0;
    for (int j = i + 1; j <= t.na; ++j) {
      if (!sulfur(j)) continue;
      double mean, sd, lo, hi;
      // Without selected structures the mean of mdist is 0, which would pair
      // every two sulfur atoms: the current structure is measured instead.
      // A sulfur without coordinates in every selected structure pairs
      // with none.
      if (t.nsstr >= 1) {
        if (mdist(i, j, mean, sd, lo, hi) == 0) continue;
      } else {
        mean = cdist(i, j, 0);
      }
      if (partner == 0 || mean < best) partner = j, best = mean;
    }
    if (partner && best < 2.5) pairs.emplace_back(i, partner);
  }
  return pairs;
}

namespace {

const char* const kRemarks1[] = {
    "AUTHOR    N.N.", "JRNL        AUTH   N.N.", "JRNL        TITL   NULL",
    "JRNL        REF    TO BE PUBLISHED", "JRNL        REFN", "REMARK   1", "REMARK   2",
    "REMARK   2 RESOLUTION. NOT APPLICABLE.", "REMARK   3", "REMARK   3 REFINEMENT."};

const char* const kRemarks210[] = {
    "REMARK 210", "REMARK 210 EXPERIMENTAL DETAILS", "REMARK 210  EXPERIMENT TYPE                : NMR",
    "REMARK 210  TEMPERATURE           (KELVIN) : NULL", "REMARK 210  PH                             : NULL",
    "REMARK 210  IONIC STRENGTH                 : NULL", "REMARK 210  PRESSURE                       : AMBIENT",
    "REMARK 210  SAMPLE CONTENTS                : NULL", "REMARK 210",
    "REMARK 210  NMR EXPERIMENTS CONDUCTED      : NOESY", "REMARK 210  SPECTROMETER FIELD STRENGTH    : NULL",
    "REMARK 210  SPECTROMETER MODEL             : NULL", "REMARK 210  SPECTROMETER MANUFACTURER      : NULL",
    "REMARK 210", "REMARK 210  STRUCTURE DETERMINATION."};

const char* const kRemarks215[] = {
    "REMARK 210 CONFORMERS, SELECTION CRITERIA  : STRUCTURES WITH THE LEAST",
    "REMARK 210                                   RESTRAINT VIOLATIONS", "REMARK 210",
    "REMARK 210 BEST REPRESENTATIVE CONFORMER IN THIS ENSEMBLE : 1", "REMARK 210", "REMARK 210 REMARK: NULL",
    "REMARK 215", "REMARK 215 NMR STUDY", "REMARK 215 THE COORDINATES IN THIS ENTRY WERE GENERATED FROM SOLUTION",
    "REMARK 215 NMR DATA.  PROTEIN DATA BANK CONVENTIONS REQUIRE THAT",
    "REMARK 215 CRYST1 AND SCALE RECORDS BE INCLUDED, BUT THE VALUES ON", "REMARK 215 THESE RECORDS ARE MEANINGLESS."};

const char* const kCryst[] = {
    "CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1",
    "ORIGX1      1.000000  0.000000  0.000000        0.00000", "ORIGX2      0.000000  1.000000  0.000000        0.00000",
    "ORIGX3      0.000000  0.000000  1.000000        0.00000", "SCALE1      1.000000  0.000000  0.000000        0.00000",
    "SCALE2      0.000000  1.000000  0.000000        0.00000", "SCALE3      0.000000  0.000000  1.000000        0.00000"};

// Credit of the program in REMARK 3.
const char* const kAuthors = "THE DUOMARK DEVELOPERS";

template <size_t N>
void lines(std::ostream& out, const char* const (&l)[N]) {
  for (const char* s : l) out << s << "\n";
}

void seqres(std::ostream& out, const std::string& chains) {
  const Telvadata& t = telvadata;
  // A chain runs on across a linker that leads back into it (a gap).
  std::vector<std::string> names;
  for (int i = 1; i <= t.nr; ++i) {
    if (at(chains, i) == '-') continue;
    names.push_back(t.rnam(i));
    int next = i + 1;
    while (next <= t.nr && at(chains, next) == '-') ++next;
    if (next <= t.nr && at(chains, next) == at(chains, i)) continue;
    write_seqres(out, at(chains, i), names);
    names.clear();
  }
}

// SSBOND records with the chain letters of the ATOM records; `declared`
// alone takes the links the sequence declares.
void ssbonds(std::ostream& out, const std::string& chains, bool declared) {
  const Telvadata& t = telvadata;
  int k = 0;
  for (auto [i, j] : declared ? declared_disulfides() : disulfides())
    write_ssbond(out, ++k, t.ir(t.iar(i)), t.ir(t.iar(j)), at(chains, t.iar(i)), at(chains, t.iar(j)));
}

void secondary_structure(std::ostream& out, int nstruct, const std::string& chains) {
  const Telvadata& t = telvadata;
  std::vector<std::string> names;
  std::vector<int> numbers;
  for (int i = 1; i <= t.nr; ++i) names.push_back(t.rnam(i)), numbers.push_back(t.ir(i));
  use_ss_data(nstruct, t.nr, names, numbers, chains, out);
}

}  // namespace

void pdbhed(std::ostream& out, int nstruct, const std::string& version, const std::string& chains, int mode,
            bool details) {
  std::string cls = details ? "PROTEIN" : "STRUCTURE FROM TELVA " + version;
  out << "HEADER    " << fmta(cls, 40) << corfield::pdb_date(uxdate()) << "   1PDB\n";
  std::string num = std::to_string(nstruct);
  if (nstruct == 1)
    out << "EXPDTA    NMR, 1 STRUCTURE\n";
  else
    out << "EXPDTA    NMR, " << num << " STRUCTURES\n";
  if (details) {
    lines(out, kRemarks1);
    out << "REMARK   3   PROGRAM     : TELVA " << version << "\n";
    out << "REMARK   3   AUTHORS     : " << kAuthors << "\n";
    out << "REMARK   3\nREMARK   3  OTHER REFINEMENT REMARKS: NULL\nREMARK   4\n";
    out << "REMARK   4 1PDB COMPLIES WITH FORMAT V. 3.0, 1-DEC-2006\n";
  }
  if (mode == kCorPdbDigits) {
    if (details) out << "REMARK  99 \n";
    out << "REMARK  99 B-FACTOR COLUMN STORES ADDITIONAL COORDINATE DIGITS.\n";
  }
  // The links the sequence declares go into every file, so that a read
  // with new declares them again.
  if (!details) return ssbonds(out, chains, true);
  lines(out, kRemarks210);
  out << "REMARK 210   SOFTWARE USED                 : TELVA " << version << "\n";
  out << "REMARK 210   METHOD USED                   : TORSION ANGLE DYNAMICS\nREMARK 210\n";
  out << "REMARK 210 CONFORMERS, NUMBER CALCULATED   : NULL\n";
  out << "REMARK 210 CONFORMERS, NUMBER SUBMITTED    : " << num << "\n";
  lines(out, kRemarks215);
  seqres(out, chains);
  secondary_structure(out, nstruct, chains);
  code_tests::test_analyze_ss_data();
  code_tests::test_get_helix_chirality();
  code_tests::test_get_turn_info();
  ssbonds(out, chains, false);
  lines(out, kCryst);
}

void pdbend(std::ostream& out, bool details) {
  if (details) {
    const std::vector<int>& serial = corserials();
    auto ser = [&](int a) { return size_t(a) < serial.size() ? serial[size_t(a)] : 0; };
    std::vector<int> first, second;
    for (auto [i, j] : disulfides()) {
      first.push_back(i), second.push_back(j);
      first.push_back(j), second.push_back(i);
    }
    std::vector<int> idx;
    isort(first, idx, false);
    // A bond to an atom not in the file (not selected, or without
    // coordinates, so without a serial number) has no record.
    for (size_t k = 0; k < first.size(); ++k) {
      const int a = ser(first[k]), b = ser(second[size_t(idx[k] - 1)]);
      if (a > 0 && b > 0) write_conect(out, a, b);
    }
  }
  out << "END\n";
}
