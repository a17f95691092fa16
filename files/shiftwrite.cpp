// Chemical-shift list writers: the XEASY proton list, NMR-STAR 2.1 and 3
// with the optional polymer saveframe, and the one-letter residue codes.
#include "files/shiftwrite.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "files/coords.h"
#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/params.h"
#include "model/entrynumbers.h"
#include "model/lookup.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

using textio::fmta;
using textio::fmtf;
using textio::addcol;
using textio::fmti;
using textio::fmtfw;
using textio::fmtfx;
using textio::fmtiw;

namespace {

constexpr int kNoEntry = -999999;

struct Code {
  const char* name;
  char code;
};
constexpr Code kCodes[] = {
    {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'},
    {"GLU", 'E'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'},
    {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'},
    {"TYR", 'Y'}, {"VAL", 'V'}, {"ADE", 'A'}, {"CYT", 'C'}, {"GUA", 'G'}, {"THY", 'T'},
    {"URA", 'U'}, {"A  ", 'A'}, {"C  ", 'C'}, {"G  ", 'G'}, {"T  ", 'T'}, {"U  ", 'U'},
};

// The ambiguity-code comment block of the details form.
constexpr const char* kAmbiguityBlock[] = {
    "#####################" "##############################################",
    "#       Chemical Shif" "t Ambiguity Index Value Definitions          #",
    "#                    " "                                             #",
    "# The values other th" "an 1 are used for those atoms with different #",
    "# chemical shifts tha" "t cannot be assigned to stereospecific atoms #",
    "# or to specific resi" "dues or chains.                              #",
    "#                    " "                                             #",
    "#   Index Value      " "      Definition                             #",
    "#                    " "                                             #",
    "#      1             " "Unique (including isolated methyl protons,   #",
    "#                    " "     geminal atoms, and geminal methyl       #",
    "#                    " "     groups with identical chemical shifts)  #",
    "#                    " "     (e.g. ILE HD11, HD12, HD13 protons)     #",
    "#      2             " "Ambiguity of geminal atoms or geminal methyl #",
    "#                    " "     proton groups (e.g. ASP HB2 and HB3     #",
    "#                    " "     protons, LEU CD1 and CD2 carbons, or    #",
    "#                    " "     LEU HD11, HD12, HD13 and HD21, HD22,    #",
    "#                    " "     HD23 methyl protons)                    #",
    "#      3             " "Aromatic atoms on opposite sides of          #",
    "#                    " "     symmetrical rings (e.g. TYR HE1 and HE2 #",
    "#                    " "     protons)                                #",
    "#      4             " "Intraresidue ambiguities (e.g. LYS HG and    #",
    "#                    " "     HD protons or TRP HZ2 and HZ3 protons)  #",
    "#      5             " "Interresidue ambiguities (LYS 12 vs. LYS 27) #",
    "#      6             " "Intermolecular ambiguities (e.g. ASP 31 CA   #",
    "#                    " "     in monomer 1 and ASP 31 CA in monomer 2 #",
    "#                    " "     of an asymmetrical homodimer, duplex    #",
    "#                    " "     DNA assignments, or other assignments   #",
    "#                    " "     that may apply to atoms in one or more  #",
    "#                    " "     molecule in the molecular assembly)     #",
    "#      9             " "Ambiguous, specific ambiguity not defined    #",
    "#                    " "                                             #",
    "#####################" "##############################################",
};

// A line of the NMR-STAR columns. Other programs read these columns as
// they stand, so nothing is widened: a value that needs more columns than
// its field, or that would touch the field before it (which a reader
// splitting on blanks takes as one word), is refused by name.
class StarLine {
 public:
  StarLine& num(const char* what, long long v, int w) { return put(what, std::to_string(v), w); }
  StarLine& real(const char* what, double v, int w, int d) {
    if (!std::isfinite(v)) return refuse(what, std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
    return put(what, textio::fmtfx(v, 0, d), w);
  }
  // A left-aligned name; `next` tells whether another field follows at once.
  StarLine& name(const char* what, const std::string& s, int w, bool next) {
    std::string v = textutil::rtrim(s);
    if (!bad_.empty()) return *this;
    if (int(v.size()) > w || (next && int(v.size()) == w)) return refuse(what, strq(v));
    text_ += fmta(v, w);
    return *this;
  }
  StarLine& lit(const char* s) {
    text_ += s;
    return *this;
  }
  const std::string& text() const { return text_; }
  // False after a refusal (message given).
  bool ok() const {
    if (!bad_.empty()) errmsg(bad_);
    return bad_.empty();
  }

 private:
  StarLine& put(const char* what, const std::string& text, int w) {
    if (!bad_.empty()) return *this;
    bool touches = int(text.size()) == w && !text_.empty() && text_.back() != ' ';
    if (int(text.size()) > w || touches) return refuse(what, text);
    text_ += std::string(size_t(w) - text.size(), ' ') + text;
    return *this;
  }
  StarLine& refuse(const char* what, const std::string& shown) {
    if (!bad_.empty()) return *this;
    bad_ = std::string(what) + " " + shown + " does not fit the columns of the NMR-STAR file.";
    return *this;
  }

  std::string text_, bad_;
};

// One text line; a "blank line" of the format holds one blank.
void line(std::ostream& out, const std::string& s) { out << s << '\n'; }

bool has_entry(int a, int list) { return telvadata.iprot(a, list) > kNoEntry; }

bool methyl(int a) {
  const Telvadata& t = telvadata;
  int h = t.iah(a);
  return t.numpro(a) == 3 && h >= 1 && t.iael(h) == 6;
}

// One line of the proton list. A field too wide for its columns is written
// whole, with a blank before it where it would touch the field before, so
// that the reader (which splits at blanks) reads back the same values.
std::string proton_row(int num, double v, double dv, int a) {
  const Telvadata& t = telvadata;
  std::string s = fmtiw(num, 6);
  addcol(s, fmtfx(v, 8, 3));
  addcol(s, fmtfx(dv, 8, 3));
  s.append(1, ' ').append(fmta(t.anamo(a), 5));
  return addcol(s, fmtiw(t.ir(t.iar(a)), 4));
}

// A line the reader could not take back: a value that is not a number, or an
// entry without a shift whose number cannot be stored negated. Reports the
// error and returns true.
bool unwritable(int num, double v, double dv, int a) {
  std::string what;
  if (!std::isfinite(v)) what = "Chemical shift " + strp(fmtfw(v, 0, 3));
  else if (!std::isfinite(dv)) what = "Deviation " + strp(fmtfw(dv, 0, 3));
  else if (std::fabs(v) > 900.0 && num > kLargestEntry) what = "Entry number " + intp(num);
  else return false;
  errmsg(what + " of atom " + strp(adescr(a)) + " cannot be written to a chemical shift list.");
  return true;
}

int proton_list(std::ostream& out, int list, bool multiple) {
  const Telvadata& t = telvadata;
  struct Row {
    int num;
    double v, dv;
    int a;
  };
  std::vector<Row> rows;
  int n = 0;
  if (multiple) {
    for (int i = 1; i <= t.ncu; ++i) rows.push_back({t.iacu(i), t.cu(i), t.dcu(i), t.iacu(i)});
    n = t.ncu;
  } else {
    for (int a = 1; a <= t.na; ++a) {
      if (!t.asel(a) || !has_entry(a, list)) continue;
      int num = t.iprot(a, list);
      rows.push_back({std::abs(num), num > 0 ? t.shift(a, list) : kNoShift, t.dshift(a, list), a});
      // An entry numbered but without a shift (999.0) reads back as none.
      if (num > 0 && std::fabs(t.shift(a, list)) <= 900.0) ++n;
    }
  }
  // Nothing is written when one row could not be read back.
  for (const Row& r : rows)
    if (unwritable(r.num, r.v, r.dv, r.a)) return -1;
  for (const Row& r : rows) line(out, proton_row(r.num, r.v, r.dv, r.a));
  return n;
}

bool polymer(std::ostream& out) {
  const Telvadata& t = telvadata;
  for (const char* s : {" ", "save_polymer", "   _Saveframe_category               monomeric_polymer", " ",
                        "        ##############################", "        #  Polymer residue sequence  #",
                        "        ##############################", " ", ""})
    line(out, s);
  StarLine count;
  if (!count.lit("   _Residue_count                             ").num("Residue count", t.nr, 5).ok()) return false;
  line(out, count.text());
  line(out, "   _Mol_residue_sequence");
  line(out, ";");
  std::string codes;
  for (int r = 1; r <= t.nr; ++r) {
    codes += rcode(t.rnam(r));
    if (codes.size() == 20 || r == t.nr) line(out, codes), codes.clear();
  }
  line(out, ";");
  bool plain = true;
  for (int r = 1; r <= t.nr; ++r) plain = plain && t.ir(r) == r;
  line(out, " ");
  line(out, "   loop_");
  line(out, "      _Residue_seq_code");
  if (!plain) line(out, "      _Residue_author_seq_code");
  line(out, "      _Residue_label");
  line(out, " ");
  StarLine s;
  for (int r = 1; r <= t.nr; ++r) {
    s.num("Residue position", r, 5);
    if (!plain) s.num("Residue number", t.ir(r), 5);
    // The loop shows the first 4 characters of a name.
    s.lit("   ").lit(fmta(t.rnam(r), 4).c_str());
    if (!s.ok()) return false;
    if (r % 5 == 0 || r == t.nr) line(out, s.text()), s = StarLine();
  }
  for (const char* x : {"", "   stop_", "", "save_", " ", "     ###################################",
                        "     #  Assigned chemical shift lists  #", "     ###################################", " "})
    line(out, x);
  for (const char* x : kAmbiguityBlock) line(out, x);
  return true;
}

void star_head(std::ostream& out, int version) {
  if (version == 2) {
    for (const char* s :
         {" ", "save_shift_set_1", "   _Saveframe_category              assigned_chemical_shifts", " ", "  loop_",
          "     _Atom_shift_assign_ID", "     _Residue_author_seq_code", "     _Residue_seq_code",
          "     _Residue_label", "     _Atom_name", "     _Atom_type", "     _Chem_shift_value",
          "     _Chem_shift_value_error", "     _Chem_shift_ambiguity_type", " "})
      line(out, s);
  } else {
    for (const char* s : {" ", "save_assigned_chem_shift_list_1",
                          "       _Assigned_chem_shift_list.Sf_category                  assigned_chemical_shifts",
                          " ", "  loop_", "     _Atom_chem_shift.ID", "     _Atom_chem_shift.Auth_seq_ID",
                          "     _Atom_chem_shift.Seq_ID", "     _Atom_chem_shift.Comp_ID",
                          "     _Atom_chem_shift.Atom_ID", "     _Atom_chem_shift.Atom_type",
                          "     _Atom_chem_shift.Val", "     _Atom_chem_shift.Val_err",
                          "     _Atom_chem_shift.Ambiguity_code", " "})
      line(out, s);
  }
}

// Writes the rows; returns those that hold a shift (a row of an entry
// without one has the value 999.000 and reads back as no shift).
int star_rows(std::ostream& out, int form, const ShiftTable& w) {
  const Telvadata& t = telvadata;
  int n = 0, shifts = 0;
  for (int i = 1; i <= t.na; ++i) {
    if (w.num[size_t(i)] == 0) continue;
    ++n;
    if (std::fabs(w.val[size_t(i)]) <= 900.0) ++shifts;
    int r = t.iar(i);
    int id = form == kStarList ? std::abs(w.num[size_t(i)]) : n;
    StarLine row;
    row.num("Entry number", id, 9).num("Residue number", t.ir(r), 5).num("Residue position", r, 6).lit("   ");
    row.name("Residue name", t.rnam(r), 5, true).name("Atom name", t.anamo(i), 5, false).lit(" ");
    row.lit(corfield::elsym(t.iael(i) > 0 ? t.iael(i) : 1).c_str());
    row.real("Chemical shift", w.val[size_t(i)], 8, 3).real("Chemical shift error", w.err[size_t(i)], 7, 3);
    row.num("Ambiguity code", w.code[size_t(i)], 3);
    if (!row.ok()) return -1;
    line(out, row.text());
  }
  return shifts;
}

}  // namespace

char rcode(const std::string& name) {
  std::string s = name;
  s.resize(5, ' ');
  std::string key = s.substr(0, 4) == "RADE" || s.substr(0, 4) == "RCYT" || s.substr(0, 4) == "RGUA"
                        ? s.substr(1, 3) : s.substr(0, 3);
  for (const Code& c : kCodes)
    if (key == c.name) return c.code;
  return 'X';
}

void setshi(int j, int atom, int list, int code, ShiftTable& w) {
  const Telvadata& t = telvadata;
  size_t e = size_t(j);
  if (!has_entry(atom, list) || !(w.num[e] < 1 || w.val[e] > 990.0)) return;
  w.num[e] = t.iprot(atom, list);
  w.code[e] = code;
  // An entry without a shift (numbered negative, or a value beyond 900 as a
  // list read may hold) is written with the mark of none, as the proton
  // list writes it: another program would take the value for a shift.
  const double v = t.shift(atom, list);
  w.val[e] = w.num[e] > 0 && std::fabs(v) <= 900.0 ? v : kNoShift;
  w.err[e] = t.dshift(atom, list);
}

void fillshifts(int list, int form, ShiftTable& w) {
  const Telvadata& t = telvadata;
  for (int a = 1; a <= t.na; ++a) {
    if (!t.asel(a) || !has_entry(a, list)) continue;
    if (t.iael(a) > 0 || (form == kStarList && methyl(a))) {
      setshi(a, a, list, t.iapg(a) <= 0 ? 1 : 2, w);
      continue;
    }
    int r = t.iar(a);
    for (int j = t.ifira(r); j < t.ifira(r + 1); ++j) {
      if (t.iaq(j) != a) continue;
      if (t.iael(j) > 0) {
        setshi(j, a, list, t.iapg(j) == 0 ? 1 : 2, w);
      } else if (methyl(j)) {
        setshi(j, a, list, 2, w);
      } else {
        for (int m = t.ifira(r); m < t.ifira(r + 1); ++m)
          if (t.iaq(m) == j) setshi(m, a, list, t.iap(m) == 0 ? 1 : 2, w);
      }
    }
  }
  // Partners whose values agree (or one of which has none) are not ambiguous.
  for (int i = 1; i <= t.na; ++i) {
    size_t e = size_t(i);
    int p = t.iapg(i);
    if (w.code[e] <= 1 || p < 1 || p > t.na) continue;
    double v = w.val[size_t(p)];
    if (v == 999.0 || std::fabs(v - w.val[e]) < 0.001) w.code[e] = 1;
  }
}

int putpro(std::ostream& out, int list, int form, int version, bool multiple) {
  if (form == kProtList) return proton_list(out, list, multiple);
  if (version != 2 && version != 3) {
    errmsg("Unsupported NMR-STAR format " + strq(std::to_string(version)) + ".");
    return -1;
  }
  ShiftTable w(telvadata.na);
  fillshifts(list, form, w);
  for (int i = 1, n = 0; i <= telvadata.na; ++i) {
    if (w.num[size_t(i)] == 0) continue;
    int id = form == kStarList ? std::abs(w.num[size_t(i)]) : ++n;
    if (unwritable(id, w.val[size_t(i)], w.err[size_t(i)], i)) return -1;
  }
  // Held until every line is known to fit: a refused file is not begun.
  std::ostringstream text;
  if (form == kStarDetails && !polymer(text)) return -1;
  star_head(text, version);
  int n = star_rows(text, form, w);
  if (n < 0) return -1;
  for (const char* s : {"", "   stop_", "", "save_"}) line(text, s);
  out << text.str();
  return n;
}

namespace {

// The rows the list would put out: the selected atoms with an entry (every
// single value with `multiple`), or the NMR-STAR rows they fill.
int shiftrows(int list, int form, bool multiple) {
  const Telvadata& t = telvadata;
  int n = 0;
  if (form == kProtList && multiple) return t.ncu;
  if (form == kProtList) {
    for (int a = 1; a <= t.na; ++a) n += t.asel(a) && has_entry(a, list) ? 1 : 0;
    return n;
  }
  ShiftTable w(t.na);
  fillshifts(list, form, w);
  for (int i = 1; i <= t.na; ++i) n += w.num[size_t(i)] != 0 ? 1 : 0;
  return n;
}

}  // namespace

namespace shiftwrite {

WriteSummary write_shifts(std::ostream& out, const WriteCtx& c) {
  const Telvadata& t = telvadata;
  int list = iparam("list");
  int columns = t.iprot.allocated() ? t.iprot.extent(2) : 0;
  if (list < 1 || list > columns) {
    errmsg("Illegal chemical shift list number " + std::to_string(list) + ".");
    return {};
  }
  int form = c.action == "prot" ? kProtList : option("details") ? kStarDetails : kStarList;
  // A list of no row would be an empty file, or an NMR-STAR file of no row,
  // that no reader takes back.
  if (shiftrows(list, form, option("multiple")) == 0) {
    bool held = false;
    for (int a = 1; a <= t.na && !held && !option("multiple"); ++a) held = has_entry(a, list);
    nothingtowrite("chemical shifts", held);
    return {};
  }
  int n = putpro(out, list, form, iparam("nmrstar"), option("multiple"));
  if (n < 0 || haverr()) return {};
  std::string file = c.file;
  return [=] { putlin(2, "Chemical shift list " + strq(file) + " written, " + plural(n, "chemical shift") + "."); };
}

}  // namespace shiftwrite
