// Residue library reader, check and writer.
#include "files/library.h"

#include <algorithm>
#include <cmath>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/vardata.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

using textio::cut;
using textio::readint;
using textio::readreal;
using textio::rtrim;
using textio::split;

namespace {

constexpr int kLineLen = 100;
const char* const kResid = "RESID";

void line_error(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// Notes the fault of word i of a line (its name, what it should hold) for
// the refusal that follows; always false.
bool wordfault(const std::vector<std::string>& w, size_t i, const std::string& name, const std::string& expected) {
  textcheck::badfield(name, "field " + std::to_string(i + 1), i < w.size() ? w[i] : std::string(), expected);
  return false;
}

bool blank8(const std::string& line) {
  for (size_t i = 0; i < 8 && i < line.size(); ++i)
    if (line[i] != ' ') return false;
  return true;
}

// A line without words: blanks, tabs and other control characters only (as
// `split` sees words), so that every line a block takes has a first word.
bool is_blank(const std::string& line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

struct Vec3 {
  double x, y, z;
};
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 atom(int k, int r) {
  const Telvadata& t = telvadata;
  return {t.coord(1, k, r), t.coord(2, k, r), t.coord(3, k, r)};
}

// True when atoms 1, 2 and 3 of residue type r define the standard frame:
// atom 3 away from atom 1 and atom 2 off the line through them.
bool has_frame(int r) {
  if (telvadata.nat(r) < 3) return false;
  Vec3 o = atom(1, r), a2 = sub(atom(2, r), o), a3 = sub(atom(3, r), o);
  double l3 = norm(a3), l2 = norm(a2);
  if (l3 < 1e-6 || l2 < 1e-6) return false;
  return norm(cross(a3, a2)) > 1e-6 * l3 * l2;
}

// Moves residue type r into the standard frame: atom 1 at the origin, atom 3
// on the positive x axis, atom 2 in the x-z plane with negative z.
void std_frame(int r) {
  if (!has_frame(r)) return;
  Telvadata& t = telvadata;
  Vec3 o = atom(1, r);
  for (int k = 1; k <= t.nat(r); ++k) {
    Vec3 p = sub(atom(k, r), o);
    t.coord(1, k, r) = p.x, t.coord(2, k, r) = p.y, t.coord(3, k, r) = p.z;
  }
  Vec3 a3 = atom(3, r), a2 = atom(2, r);
  double l3 = norm(a3);
  Vec3 e1{a3.x / l3, a3.y / l3, a3.z / l3};
  Vec3 c = cross(e1, a2);
  double lc = norm(c);
  Vec3 e2{c.x / lc, c.y / lc, c.z / lc};
  Vec3 e3 = cross(e1, e2);
  for (int k = 1; k <= t.nat(r); ++k) {
    Vec3 p = atom(k, r);
    t.coord(1, k, r) = dot(e1, p), t.coord(2, k, r) = dot(e2, p), t.coord(3, k, r) = dot(e3, p);
  }
}

// The reading pass over one file. Every failing step has printed its own
// message (if any) and the line error; the caller then restores the library.
class Reader {
 public:
  Reader(std::istream& in, int mode, int naa0) : in_(in), mode_(mode), naa0_(naa0) {}
  bool run();

 private:
  // Next line of a counted block that is not blank after comment removal;
  // false at the end of the file.
  bool block_line(std::string& line) {
    while (textio::getline(in_, line, kLineLen)) {
      ++lnum_;
      textio::uncomment(line);
      if (!is_blank(line)) return true;
    }
    eof_ = true;
    return false;
  }
  bool fail(const std::string& line) {
    line_error(lnum_, line);
    return false;
  }
  bool atomtypes(const std::string& line, const std::vector<std::string>& w);
  bool residue(const std::string& line, const std::vector<std::string>& w);
  bool residue_body(int r, int hdr, const std::vector<std::string>& lines);
  bool cstable(const std::string& line, const std::vector<std::string>& w);
  bool spectrum(const std::string& line);

  std::istream& in_;
  int mode_;
  int naa0_;
  int lnum_ = 0;
  bool eof_ = false;
};

bool Reader::run() {
  std::string line;
  while (!eof_ && textio::getline(in_, line, kLineLen)) {
    ++lnum_;
    textio::uncomment(line);
    if (blank8(line)) continue;
    std::vector<std::string> w = split(line, 6);
    if (w.empty()) continue;
    bool ok = true;
    if (w[0] == "ATOMTYPES")
      ok = atomtypes(line, w);
    else if (w[0] == "RESIDUE")
      ok = residue(line, w);
    else if (w[0] == "CSTABLE")
      ok = cstable(line, w);
    else if (w[0] == "SPECTRUM")
      ok = spectrum(line);
    if (!ok) return false;
  }
  return true;
}

bool Reader::atomtypes(const std::string& line, const std::vector<std::string>& w) {
  Telvadata& t = telvadata;
  int n = 0;
  if (w.size() < 2 || !readint(w[1], n) || n < 0)
    return wordfault(w, 1, "the number of atom types", "a whole number not below 0"), fail(line);
  if (w.size() >= 3) {
    if (!readreal(w[2], t.corr14)) return wordfault(w, 2, "the 1-4 correction", "a finite number"), fail(line);
    impr("corr14", std::vector<double>{t.corr14}, 1);
  }
  std::string l;
  for (int i = 0; i < n; ++i) {
    if (!block_line(l)) return true;
    std::vector<std::string> v = split(l, 5);
    double rad = 0;
    int hb = 0, el = 0;
    if (v.size() < 5 || !readreal(v[2], rad) || !readint(v[3], hb) || !readint(v[4], el)) {
      if (v.size() < 3 || !readreal(v[2], rad)) wordfault(v, 2, "the atom radius", "a finite number");
      else if (v.size() < 4 || !readint(v[3], hb)) wordfault(v, 3, "the hydrogen-bond code", "a whole number");
      else wordfault(v, 4, "the element code", "a whole number");
      return fail(l);
    }
    // The atoms take their steric radii from here: the range of a radius set
    // by command holds for them too.
    if (!quantity::within(quantity::kRadius, rad))
      return wordfault(v, 2, "the atom radius", "a number " + quantity::describe(quantity::kRadius)), fail(l);
    std::string name = cut(v[1], 5);
    bool known = false;
    for (int k = 1; k <= t.nattyp && !known; ++k) known = t.attyp(k) == name;
    if (known) continue;
    if (t.nattyp >= t.attyp.extent()) return fail(l);
    ++t.nattyp;
    t.attyp(t.nattyp) = name;
    t.atrad(t.nattyp) = rad;
    t.iathb(t.nattyp) = hb;
    t.iatel(t.nattyp) = el;
  }
  return true;
}

bool Reader::residue(const std::string& line, const std::vector<std::string>& w) {
  Telvadata& t = telvadata;
  int nd = 0, na = 0, first = 0, last = 0;
  if (w.size() < 6 || !readint(w[2], nd) || !readint(w[3], na) ||
      !readint(w[4], first) || !readint(w[5], last) || nd < 0 || na < 0)
    return fail(line);
  const int hdr = lnum_;
  std::string name = cut(w[1], 5);
  // The block's lines are held as they are read, never sized from the header.
  std::vector<std::string> lines;
  std::string l;
  for (long long k = 0; k < (long long)nd + na; ++k) {
    if (!block_line(l)) {
      errmsg("Residue " + strq(name) + " is cut short by the end of the file.");
      return false;
    }
    lines.push_back(l);
  }
  for (int r = 1; r <= naa0_; ++r)
    if (t.aanam(r) == name) {
      lnum_ = hdr;
      return true;
    }
  if (first < 1 || first > last || last > na) {
    errmsg("Illegal own atom range " + intp(first) + ".." + intp(last) + " in residue " +
           strq(name) + ".");
    lnum_ = hdr;
    return fail(line);
  }
  if (t.naa >= t.aanam.extent() || nd > t.maxdih || na > t.maxat) return fail(line);
  int r = ++t.naa;
  t.aatyp(r) = cut(w[0], 5);
  t.aanam(r) = name;
  t.ndih(r) = nd;
  t.nat(r) = na;
  t.ifirat(r) = first;
  t.lasat(r) = last;
  if (!residue_body(r, hdr, lines)) return false;
  if (!has_frame(r)) {
    errmsg("Residue " + strq(name) +
           " has no standard frame: its atoms 1, 2 and 3 coincide or lie on a line.");
    lnum_ = hdr;
    return fail(line);
  }
  lnum_ = hdr + nd + na;
  return true;
}

bool Reader::residue_body(int r, int hdr, const std::vector<std::string>& lines) {
  Telvadata& t = telvadata;
  const int nd = t.ndih(r), na = t.nat(r);
  std::vector<std::string> names(size_t(na + 1));
  for (int k = 1; k <= na; ++k) {
    const std::string& l = lines[size_t(nd + k - 1)];
    std::vector<std::string> v = split(l, 2);
    names[size_t(k)] = v.size() >= 2 ? cut(v[1], 5) : std::string();
    // An atom line whose number does not read is refused as itself, before
    // a reference to its name would be refused on another line.
    int num = 0;
    if (v.empty() || !readint(v[0], num)) {
      wordfault(v, 0, "the atom number", "a whole number");
      lnum_ = hdr + nd + k;
      return fail(l);
    }
  }
  lnum_ = hdr;
  for (int j = 1; j <= nd; ++j) {
    const std::string& l = lines[size_t(j - 1)];
    ++lnum_;
    std::vector<std::string> v = split(l, 10);
    if (v.size() < 9) return fail(l);
    t.dihnam(j, r) = cut(v[1], 5);
    for (int m = 1; m <= 5; ++m) {
      int a = m <= 4 || v.size() >= 10 ? libat(v[size_t(m + 4)], names, r) : 0;
      if (a == 0 && m <= 4) {
        // A torsion angle needs all four of its atoms.
        errmsg("Illegal atom pointer " + strq(cut(v[size_t(m + 4)], 5)) + ".");
        a = -1;
      }
      if (a < 0) return fail(l);
      if (m <= 4)
        t.idihat(m, j, r) = a;
      else
        t.ldihat(j, r) = a;
    }
  }
  for (int k = 1; k <= na; ++k) {
    const std::string& l = lines[size_t(nd + k - 1)];
    ++lnum_;
    std::vector<std::string> v = split(l, 13);
    if (v.size() < 8) return fail(l);
    t.atnam(k, r) = cut(v[1], 5);
    int type = 0;
    std::string tn = cut(v[2], 5);
    for (int y = 1; y <= t.nattyp && !type; ++y)
      if (t.attyp(y) == tn) type = y;
    if (!type) {
      errmsg("Illegal atom type " + strq(v[2]) + ".");
      return fail(l);
    }
    t.iattyp(k, r) = type;
    for (int c = 1; c <= 3; ++c)
      if (!readreal(v[size_t(c + 4)], t.coord(c, k, r))) return fail(l);
    int bonds[4] = {0, 0, 0, 0};
    for (int m = 0; m < 5; ++m) {
      size_t wi = size_t(m + 8);
      int a = wi < v.size() ? libat(v[wi], names, r) : 0;
      if (a < 0) return fail(l);
      if (m < 4)
        bonds[m] = a;
      else
        t.ipatom(k, r) = a;
    }
    // Bonded atoms ascending, empty places at the end.
    std::stable_sort(bonds, bonds + 4, [](int x, int y) { return x != 0 && (y == 0 || x < y); });
    for (int m = 1; m <= 4; ++m) t.icon(m, k, r) = bonds[m - 1];
    t.ncstab(k, r) = 0;
    for (int m = 1; m <= 4; ++m) t.cstab(m, k, r) = 0.0;
  }
  lnum_ = hdr;
  for (int k = 1; k <= na; ++k) {
    ++lnum_;
    int p = t.ipatom(k, r);
    if (p <= 0) continue;
    int q = t.ipatom(p, r);
    bool bad = t.iatel(t.iattyp(p, r)) != 0 || (q > 0 && t.iatel(t.iattyp(q, r)) != 0);
    if (bad) {
      errmsg("Wrong pseudoatom pointer in residue " + strq(t.aanam(r)) + ".");
      return fail(lines[size_t(nd + k - 1)]);
    }
  }
  return true;
}

bool Reader::cstable(const std::string& line, const std::vector<std::string>& w) {
  Telvadata& t = telvadata;
  int n = 0;
  if (w.size() < 2 || !readint(w[1], n) || n < 0)
    return wordfault(w, 1, "the number of table lines", "a whole number not below 0"), fail(line);
  std::string l;
  for (int i = 0; i < n; ++i) {
    if (!block_line(l)) return true;
    std::vector<std::string> v = split(l, 10);
    if (v.size() != 8 && v.size() < 10) return fail(l);
    std::string rn = cut(v[1], 5), an = cut(v[2], 5);
    int r = 0;
    for (int s = 1; s <= t.naa && !r; ++s)
      if (t.aanam(s) == rn) r = s;
    if (!r) {
      if (mode_ == 0) {
        errmsg("Illegal residue name " + strq(rn) + " in chemical shift table.");
        return fail(l);
      }
      if (mode_ == 1) wrnmsg("Illegal residue name " + strq(rn) + " in chemical shift table.");
      skipnote::add("chemical shift table entry", " skipped", rn + " " + an);
      continue;
    }
    if (r <= naa0_) continue;
    int k = 0;
    for (int a = t.ifirat(r); a <= t.lasat(r) && !k; ++a)
      if (t.atnam(a, r) == an) k = a;
    if (!k) {
      std::string text = "Illegal atom name " + strq(an) + " for " + strp(rn) + " in chemical shift table.";
      if (mode_ == 0) {
        errmsg(text);
        return fail(l);
      }
      if (mode_ == 1)
        wrnmsg(text);
      else
        clrarg();
      skipnote::add("chemical shift table entry", " skipped", rn + " " + an);
      continue;
    }
    int cnt = 0;
    double x[6] = {0, 0, 0, 0, 0, 0};
    if (!readint(v[3], cnt)) return fail(l);
    for (size_t m = 0; m < 6 && m + 4 < v.size(); ++m)
      if (!readreal(v[m + 4], x[m])) return fail(l);
    if (v.size() >= 10 && l.size() >= 66 && l[65] == '.') x[3] = x[5];
    if (x[2] > x[3]) std::swap(x[2], x[3]);
    t.ncstab(k, r) = cnt;
    for (int m = 1; m <= 4; ++m) t.cstab(m, k, r) = x[m - 1];
  }
  return true;
}

bool Reader::spectrum(const std::string& line) {
  std::vector<std::string> w = split(line, 20);
  specrec rec;
  if (w.size() < 4 || !readint(w[2], rec.ndim) || !readint(w[3], rec.npath) ||
      rec.npath < 0)
    return (w.size() < 3 || !readint(w[2], rec.ndim)
                ? wordfault(w, 2, "the number of dimensions", "a whole number")
                : wordfault(w, 3, "the number of paths", "a whole number not below 0")),
           fail(line);
  if (spectradata.nspec >= spectradata.spec.extent()) return fail(line);
  rec.name = cut(w[1], 20);
  std::string l;
  for (int p = 0; p < rec.npath; ++p) {
    if (!block_line(l)) break;
    std::vector<std::string> v = split(l, 20);
    specpath path;
    path.plus = v.back()[0] == '+';
    path.ntyp = int(v.size()) - (path.plus ? 2 : 1);
    if (path.ntyp < 0 || !readreal(v[0], path.prob))
      return wordfault(v, 0, "the probability of the path", "a finite number"), fail(l);
    for (int m = 1; m <= path.ntyp; ++m) path.typ.push_back(cut(v[size_t(m)], 5));
    rec.path.push_back(path);
  }
  // A section cut short by the end of the file keeps the paths it has.
  rec.npath = int(rec.path.size());
  spectradata.spec(++spectradata.nspec) = rec;
  return true;
}

// Counting pass: sizes of the library after the file is added. False after
// reporting a line that cannot be read. A header's count is bounded by the
// non-blank lines that follow it, so that a count the file cannot hold sizes
// nothing beyond the file; the reading pass then meets the short block.
struct Counts {
  int types = 0, naa = 0, maxdih = 0, maxat = 0, nspec = 0;
  int sections = 0;  // keyword lines seen
};
struct Claim {
  long long seen;  // non-blank lines before the header, the header included
  int kind;        // 0 atom types, 1 torsion angles, 2 atoms
  int count;
};
bool count_pass(std::istream& in, Counts& c) {
  std::string line;
  int lnum = 0;
  long long nonblank = 0;
  std::vector<Claim> claims;
  while (textio::getline(in, line, kLineLen)) {
    ++lnum;
    textio::uncomment(line);
    if (!is_blank(line)) ++nonblank;
    if (blank8(line)) continue;
    std::vector<std::string> w = split(line, 4);
    if (w.empty()) continue;
    int a = 0, b = 0;
    if (w[0] == "ATOMTYPES" || w[0] == "RESIDUE" || w[0] == "CSTABLE" || w[0] == "SPECTRUM") ++c.sections;
    if (w[0] == "ATOMTYPES") {
      if (w.size() < 2 || !readint(w[1], a) || a < 0)
        return wordfault(w, 1, "the number of atom types", "a whole number not below 0"), line_error(lnum, line),
               false;
      claims.push_back({nonblank, 0, a});
    } else if (w[0] == "RESIDUE") {
      if (w.size() < 4 || !readint(w[2], a) || !readint(w[3], b))
        return (w.size() < 3 || !readint(w[2], a) ? wordfault(w, 2, "the number of torsion angles", "a whole number")
                                                  : wordfault(w, 3, "the number of atoms", "a whole number")),
               line_error(lnum, line), false;
      ++c.naa;
      claims.push_back({nonblank, 1, a});
      claims.push_back({nonblank, 2, b});
    } else if (w[0] == "CSTABLE") {
      if (w.size() < 2 || !readint(w[1], a))
        return wordfault(w, 1, "the number of table lines", "a whole number"), line_error(lnum, line), false;
    } else if (w[0] == "SPECTRUM") {
      ++c.nspec;
    }
  }
  for (const Claim& k : claims) {
    int n = int(std::min<long long>(k.count, nonblank - k.seen));
    if (k.kind == 0) c.types += std::max(n, 0);
    else if (k.kind == 1) c.maxdih = std::max(c.maxdih, n);
    else c.maxat = std::max(c.maxat, n);
  }
  return true;
}

// Trims the library to its counts, resets the library names and puts every
// residue type into the standard frame.
void finish_library() {
  Telvadata& t = telvadata;
  alolib(t.nattyp, t.naa, t.maxdih, t.maxat, spectradata.nspec);
  for (int r = 1; r <= t.naa; ++r) {
    t.aanaml(r) = t.aanam(r);
    for (int j = 1; j <= t.ndih(r); ++j) t.dinaml(j, r) = t.dihnam(j, r);
    for (int k = 1; k <= t.nat(r); ++k) t.atnaml(k, r) = t.atnam(k, r);
    std_frame(r);
  }
}

}  // namespace

int libat(const std::string& word, const std::vector<std::string>& names, int r) {
  const Telvadata& t = telvadata;
  std::string ref = cut(word, 5);
  int nat = t.nat(r);
  if (ref == "-") return 0;
  if (word.find_first_not_of("0123456789") == std::string::npos) {
    // An atom number is read whole, never from its first characters.
    ref = word;
    int v = 0;
    if (readint(ref, v) && v >= 0 && v <= nat) return v;
  } else {
    int lo = t.ifirat(r), hi = t.lasat(r);
    std::string nm = ref;
    if (ref[0] == '-') lo = 1, hi = t.ifirat(r) - 1, nm = ref.substr(1);
    if (ref[0] == '+') lo = t.lasat(r) + 1, hi = nat, nm = ref.substr(1);
    for (int k = std::max(lo, 1); k <= hi && k < int(names.size()); ++k)
      if (names[size_t(k)] == nm) return k;
  }
  errmsg("Illegal atom pointer " + strq(ref) + ".");
  return -1;
}

void getlib(std::istream& in, int mode, int* sections) {
  Telvadata& t = telvadata;
  const int nattyp0 = t.nattyp, naa0 = t.naa, maxdih0 = t.maxdih, maxat0 = t.maxat,
            nspec0 = spectradata.nspec;
  Counts c{0, naa0, maxdih0, maxat0, nspec0};
  bool ok = count_pass(in, c);
  if (sections) *sections = c.sections;
  if (ok) {
    in.clear();
    in.seekg(0);
    t.maxdih = c.maxdih;
    t.maxat = c.maxat;
    alolib(nattyp0 + c.types, c.naa, c.maxdih, c.maxat, c.nspec);
    Reader reader(in, mode, naa0);
    ok = reader.run() && !in.bad();
  }
  if (!ok) {
    t.nattyp = nattyp0, t.naa = naa0, t.maxdih = maxdih0, t.maxat = maxat0;
    spectradata.nspec = nspec0;
  }
  finish_library();
}

namespace {

// Atoms that a torsion angle of residue type r moves: after its third atom up
// to its last moved atom, or to the end when none is given.
bool moves(int j, int r, int k) {
  const Telvadata& t = telvadata;
  int last = t.ldihat(j, r) >= 1 ? t.ldihat(j, r) : t.nat(r);
  return k > t.idihat(3, j, r) && k <= last;
}

// An own pseudo-atom that no own atom of the type points to.
int empty_pseudo(int r) {
  const Telvadata& t = telvadata;
  for (int p = t.ifirat(r); p <= t.lasat(r); ++p) {
    if (t.iatel(t.iattyp(p, r)) != 0) continue;
    bool used = false;
    for (int k = t.ifirat(r); k <= t.lasat(r) && !used; ++k) used = t.ipatom(k, r) == p;
    if (!used) return p;
  }
  return 0;
}

}  // namespace

void libchk() {
  Telvadata& t = telvadata;
  for (int r = 1; r <= t.naa; ++r) {
    const std::string& name = t.aanam(r);
    for (int s = r + 1; s <= t.naa; ++s)
      if (t.aanam(s) == name) errmsg("Duplicate residue name " + strq(name) + ".");
    for (int a = 1; a <= t.ndih(r); ++a)
      for (int b = a + 1; b <= t.ndih(r); ++b)
        if (t.dihnam(a, r) == t.dihnam(b, r))
          errmsg("Duplicate angle name " + strq(t.dihnam(a, r)) + " in residue " + strq(name) + ".");
    for (int a = t.ifirat(r); a <= t.lasat(r); ++a)
      for (int b = a + 1; b <= t.lasat(r); ++b)
        if (t.atnam(a, r) == t.atnam(b, r))
          errmsg("Duplicate atom name " + strq(t.atnam(a, r)) + " in residue " + strq(name) + ".");
    for (int j = 1; j <= t.ndih(r); ++j) {
      bool hit = false;
      for (int m = 1; m < j && !hit; ++m)
        for (int i = 1; i <= 4 && !hit; ++i) hit = moves(j, r, t.idihat(i, m, r));
      if (hit)
        errmsg("Angle " + strq(t.dihnam(j, r)) + " in residue " + strq(name) +
               " affects preceding angle(s).");
    }
    // A pseudo-atom without members would stop every molecule made with the
    // entry: the entry is taken out of use, so that a sequence naming it is
    // refused as an unknown residue type.
    if (t.aatyp(r) != kResid) continue;
    if (int p = empty_pseudo(r)) {
      errmsg("Pseudo atom " + strq(t.atnam(p, r)) + " in residue " + strq(name) +
             " does not represent other atoms.");
      t.aatyp(r) = "UNUSE";
    }
  }
}

namespace {

using textio::addcol;
using textio::fmta;
using textio::fmtf;
using textio::fmtfx;
using textio::fmti;
using textio::fmtiw;

// The reader splits the lines into words: a number wider than its columns is
// written whole and kept apart from the field before it.
std::string& wi(std::string& l, long long v, int w) { return addcol(l, fmtiw(v, w)); }
std::string& wf(std::string& l, double v, int w, int d) { return addcol(l, fmtfx(v, w, d)); }

// The reader takes the first 100 characters of a line; a longer line is
// refused (what names it given) rather than read back cut short.
template <class What>
bool putline(std::ostream& out, const std::string& l, What what) {
  if (rtrim(l).size() > size_t(kLineLen)) {
    errmsg(what() + " does not fit the 100 columns of a library file line.");
    return false;
  }
  out << l << "\n";
  return true;
}

// A name-mode reference slot: prefix and the first four characters of the name.
std::string refslot(int a, int r) {
  const Telvadata& t = telvadata;
  if (a <= 0 || a > t.nat(r)) return "     ";
  char prefix = a < t.ifirat(r) ? '-' : a > t.lasat(r) ? '+' : ' ';
  return fmta(std::string(1, prefix) + cut(t.atnam(a, r), 4), 5);
}

bool put_residue(std::ostream& out, int r, int mode) {
  const Telvadata& t = telvadata;
  auto res = [&] { return " in residue " + strq(t.aanam(r)); };
  std::string h = fmta("RESIDUE", 10) + fmta(t.aanam(r), 5);
  wi(wi(wi(wi(h, t.ndih(r), 5), t.nat(r), 5), t.ifirat(r), 5), t.lasat(r), 5);
  out << "\n";
  if (!putline(out, h, [&] { return "Residue header" + res(); })) return false;
  const std::string zeros = fmti(0, 5) + fmti(0, 5) + fmtf(0.0, 10, 4);
  for (int j = 1; j <= t.ndih(r); ++j) {
    std::string l = fmtiw(j, 4) + " " + fmta(t.dihnam(j, r), 5) + zeros;
    if (mode == 1) {
      for (int m = 1; m <= 4; ++m) wi(l, t.idihat(m, j, r), 5);
      wi(l, t.ldihat(j, r), 5);
    } else {
      l += " ";
      for (int m = 1; m <= 4; ++m) l += refslot(t.idihat(m, j, r), r);
      l += refslot(t.ldihat(j, r), r);
      l = rtrim(l);
    }
    if (!putline(out, l, [&] {
          std::string w = "Angle " + strq(t.dihnam(j, r));
          return w + res();
        })) return false;
  }
  for (int k = 1; k <= t.nat(r); ++k) {
    std::string l = fmtiw(k, 4) + " " + fmta(t.atnam(k, r), 5) +
                    fmta(t.attyp(t.iattyp(k, r)), 5) + fmti(0, 5) + fmtf(0.0, 10, 4);
    for (int c = 1; c <= 3; ++c) wf(l, t.coord(c, k, r), 10, 4);
    if (mode == 1) {
      for (int m = 1; m <= 4; ++m) wi(l, t.icon(m, k, r), 5);
      wi(l, t.ipatom(k, r), 5);
    } else {
      l += " ";
      bool pseudo = t.ipatom(k, r) > 0;
      for (int m = 1; m <= 4; ++m) {
        int a = t.icon(m, k, r);
        l += a <= 0 && pseudo ? std::string(" -   ") : refslot(a, r);
      }
      l += refslot(t.ipatom(k, r), r);
      l = rtrim(l);
    }
    if (!putline(out, l, [&] {
          std::string w = "Atom " + strq(t.atnam(k, r));
          return w + res();
        })) return false;
  }
  return true;
}

}  // namespace

bool putlib(std::ostream& out, int mode) {
  const Telvadata& t = telvadata;
  std::string h = fmta("ATOMTYPES", 10);
  wf(wi(h, t.nattyp, 5), t.corr14, 10, 2);
  if (!putline(out, h, [] { return std::string("The atom-type header"); })) return false;
  for (int y = 1; y <= t.nattyp; ++y) {
    std::string l = fmtiw(y, 4) + " " + fmta(t.attyp(y), 5);
    wi(wi(wf(l, t.atrad(y), 10, 2), t.iathb(y), 5), t.iatel(y), 5);
    if (!putline(out, l, [&] { return "Atom type " + strq(t.attyp(y)); })) return false;
  }
  if (t.nattyp == 0) out << "\n";
  out << "\n";
  for (int r = 1; r <= t.naa; ++r)
    if (t.aatyp(r) == kResid && !put_residue(out, r, mode)) return false;
  // Shift statistics only of the entries written, so that the file reads back.
  int c = 0;
  for (int r = 1; r <= t.naa; ++r)
    for (int k = 1; k <= t.nat(r) && t.aatyp(r) == kResid; ++k)
      if (t.ncstab(k, r) > 0) ++c;
  h = fmta("CSTABLE", 10);
  out << "\n\n";
  if (!putline(out, wi(h, c, 5), [] { return std::string("The shift-table header"); })) return false;
  int n = 0;
  for (int r = 1; r <= t.naa; ++r)
    for (int k = 1; k <= t.nat(r) && t.aatyp(r) == kResid; ++k) {
      if (t.ncstab(k, r) <= 0) continue;
      std::string l = fmtiw(++n, 4) + " " + fmta(t.aanam(r), 5) + " " + fmta(t.atnam(k, r), 5);
      wi(l, t.ncstab(k, r), 8);
      for (int m = 1; m <= 4; ++m) wf(l, t.cstab(m, k, r), 8, 2);
      if (!putline(out, l, [&] {
            std::string w = "Shift statistics of atom " + strq(t.atnam(k, r));
            return w + " in residue " + strq(t.aanam(r));
          }))
        return false;
    }
  if (spectradata.nspec < 1) return true;
  out << "\n";
  for (int s = 1; s <= spectradata.nspec; ++s) {
    const specrec& sp = spectradata.spec(s);
    std::string hs = "SPECTRUM " + rtrim(sp.name);
    wi(wi(hs, sp.ndim, 5), sp.npath, 5);
    out << "\n";
    if (!putline(out, hs, [&] { return "Spectrum type " + strq(rtrim(sp.name)); })) return false;
    int p = 0;
    for (const specpath& path : sp.path) {
      ++p;
      std::string l = fmtfx(path.prob, 5, 3);
      for (const std::string& y : path.typ) l.append(" ").append(fmta(y, 5));
      if (path.plus) l += " +";
      if (!putline(out, rtrim(l), [&] {
            std::string w = "Path " + intp(p);
            return w + " of spectrum type " + strq(rtrim(sp.name));
          }))
        return false;
    }
  }
  return true;
}
