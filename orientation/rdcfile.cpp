// The RDC restraint file: reading orientations and couplings, giving every
// coupling its dipole type, normalising, the summary, and the writer.
#include "orientation/rdcfile.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "files/readcmd.h"
#include "files/textio.h"
#include "files/writecmd.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/drange.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/passedover.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/telvadata.h"
#include "orientation/orilines.h"
#include "orientation/orischedule.h"
#include "orientation/rdccalc.h"

namespace {

constexpr double kDipoleConstant = 1.678404551022737e-42;
constexpr double kGyroH = 267522128.0, kGyroN = -27126000.0, kGyroC = 67283000.0;

// The rhombicity of an orientation whose components are not yet defined (a
// made RDC's new orientation): written and read back as it is.
constexpr double kUndefinedRhombicity = -1.0;

bool tensor_potential() { return telvadata.rdc_pot == 1 || telvadata.rdc_pot == 3; }

// Gyromagnetic ratio of the element an atom name stands for; 0 for none.
double gyro_of(const std::string& text) {
  const std::string name = textutil::rtrim(text);
  if (name == "HN" || name == "NH") return kGyroH;
  if (name == "CO") return kGyroC;
  if (name.find('H') != std::string::npos) return kGyroH;
  if (name.find('N') != std::string::npos) return kGyroN;
  if (name.find('C') != std::string::npos) return kGyroC;
  return 0.0;
}

// dmax, dsign and, for the N-H type, hn_max from the type's other fields.
void maxdip(dipole_type& t) {
  double r = t.distance * 1e-10;
  t.dmax = -(kDipoleConstant * t.gyro(1) * t.gyro(2)) / (r * r * r) * t.scale;
  t.dsign = t.dmax < 0.0 ? -1.0 : 1.0;
  std::string a = textutil::rtrim(t.name(1)), b = textutil::rtrim(t.name(2));
  if (((a == "N" && b == "H") || (a == "H" && b == "N")) && t.aa_ind(1) == t.aa_ind(2))
    ori_data.hn_max = t.dmax;
}

// An atom description with its runs of blanks made single, for a sentence.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : textutil::rtrim(text))
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  return out;
}

bool same_name(const std::string& a, const std::string& b) {
  return textutil::rtrim(a) == textutil::rtrim(b);
}

void cannot_read(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// Lines of the file, each whole.
std::vector<std::string> read_lines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (textio::getline(in, line, 200)) lines.push_back(line);
  return lines;
}

bool skipped(const std::string& line, const std::vector<std::string>& w) {
  return w.empty() || (!line.empty() && line[0] == '#');
}

// One atom of an RDC line: false after a look-up error, atom 0 when the
// look-up found nothing without one.
bool lookup_atom(const std::vector<std::string>& w, int first, int mode, int& res, int& atom,
                 std::string& rname, std::string& aname, bool& ok) {
  int num = 0;
  ok = textio::readint(w[std::size_t(first)], num);
  if (!ok)
    return textcheck::badfield(first == 0 ? "the first residue number" : "the second residue number",
                               "field " + std::to_string(first + 1), w[std::size_t(first)], "a whole number"),
           false;
  rname = textio::cut(w[std::size_t(first + 1)], 4);
  aname = textio::cut(w[std::size_t(first + 2)], 4);
  // A residue the read of the molecule passed over is named with the cause.
  res = passedover::lacks(num, rname, mode) ? 0 : iresid(num, rname, mode);
  if (haverr()) return false;
  atom = res > 0 ? iatom(aname, res, mode) : 0;
  return !haverr();
}

// Reads one RDC line into record r; false when the line cannot be read (the
// message is left to the caller) and `keep` false when it names a missing atom.
bool read_rdc_line(const std::vector<std::string>& w, int mode, rdc_record& r, bool& keep) {
  keep = false;
  bool ok = true;
  for (int k = 1; k <= 2; ++k) {
    int res = 0, atom = 0;
    std::string rname, aname;
    if (!lookup_atom(w, 3 * (k - 1), mode, res, atom, rname, aname, ok)) return false;
    if (res <= 0 || atom <= 0) return true;
    r.ires(k) = res, r.res_name(k) = rname, r.atom_name(k) = aname, r.iat(k) = atom;
  }
  static const char* const names[] = {"the coupling", "the tolerance", "the weight"};
  double* values[] = {&r.value, &r.tolerance, &r.weight};
  for (int k = 0; k < 3; ++k)
    if (!textio::readreal(w[size_t(6 + k)], *values[k]))
      return textcheck::badfield(names[k], "field " + std::to_string(7 + k), w[size_t(6 + k)], "a finite number"),
             false;
  if (!textio::readint(w[9], r.iori))
    return textcheck::badfield("the orientation number", "field 10", w[9], "a whole number"), false;
  if (!quantity::check(quantity::kOriValue, r.value) || !quantity::check(quantity::kOriTolerance, r.tolerance) ||
      !quantity::check(quantity::kWeight, r.weight))
    return false;
  keep = true;
  return true;
}

}  // namespace

namespace ori_readrdc {

std::string rdcline(int i) { return rdcline(ori_data.rdc_in(i)); }

std::string rdcline(const rdc_record& r) {
  return adescr(r.iat(1)) + " - " + adescr(r.iat(2)) + textio::fmtf(r.value, 7, 2) + " +/- " +
         textio::fmtf(r.tolerance, 7, 2) + "    " + textio::fmtf(r.weight, 7, 2) + "    " +
         intstr(r.iori);
}

bool newdipoletype(const std::string& name1, const std::string& name2, int off1, int off2,
                   double distance, double scale) {
  OriData& d = ori_data;
  dipole_type t;
  t.name(1) = textio::cut(name1, 5), t.name(2) = textio::cut(name2, 5);
  for (int k = 1; k <= 2; ++k) {
    t.gyro(k) = gyro_of(t.name(k));
    if (t.gyro(k) == 0.0) {
      errmsg("Unknown atom type: " + strp(textutil::rtrim(t.name(k))) + ".");
      return false;
    }
  }
  t.aa_ind(1) = off1, t.aa_ind(2) = off2;
  t.distance = distance, t.scale = scale;
  maxdip(t);
  DArr<dipole_type> grown;
  try {
    grown.alloc(d.n_dtypes + 1);
  } catch (const std::bad_alloc&) {
    aloerr("ori_readrdc", __LINE__);
  }
  for (int j = 1; j <= d.n_dtypes; ++j) grown(j) = std::move(d.dtypes(j));
  grown(d.n_dtypes + 1) = t;
  d.dtypes = std::move(grown);
  ++d.n_dtypes;
  return true;
}

void getmaxdip(int j) { maxdip(ori_data.dtypes(j)); }

void identifytype(rdc_record& r) {
  OriData& d = ori_data;
  int diff = r.ires(2) - r.ires(1);
  int o1 = std::min(-diff, 0), o2 = std::min(diff, 0);
  for (int j = 1; j <= d.n_dtypes; ++j) {
    const dipole_type& t = d.dtypes(j);
    int n = (same_name(t.name(1), r.atom_name(1)) && t.aa_ind(1) == o1) +
            (same_name(t.name(1), r.atom_name(2)) && t.aa_ind(1) == o2) +
            (same_name(t.name(2), r.atom_name(1)) && t.aa_ind(2) == o1) +
            (same_name(t.name(2), r.atom_name(2)) && t.aa_ind(2) == o2);
    if (n == 2) r.itype = j;
  }
  if (r.itype >= 1 && r.itype <= d.n_dtypes) return;
  r.itype = -9999;
  // The pair at fault is named, with what to couple instead.
  if (vardis(r.iat(1), r.iat(2))) {
    errmsg("Only fixed distance RDCs allowed: " + squeezed(adescr(r.iat(1))) + " - " + squeezed(adescr(r.iat(2))) +
           " changes its distance with the torsion angles.@/Couple atoms at a fixed distance, such as the N and H of one "
           "residue.");
    return;
  }
  // The distance of the covalent geometry: atoms without coordinates in the
  // current structure (a chain a file lacked) would give none.
  double dmin = 0.0, dmax = 0.0;
  {
    CovalentGeometry covalent;
    prange(r.iat(1), r.iat(2), dmin, dmax);
  }
  double dist = 0.5 * (dmin + dmax);
  if (newdipoletype(r.atom_name(1), r.atom_name(2), o1, o2, dist, 1.0)) r.itype = d.n_dtypes;
  putlin(2, "No distance given, using calculated distance for new dipole type" + textio::fmtf(dist, 7, 2));
  putlin(2, rdcline(r));
}

void normalizedipole(int i) {
  OriData& d = ori_data;
  rdc_record& r = d.rdc_in(i);
  if (r.itype < 1 || r.itype > d.n_dtypes) return;
  const dipole_type& t = d.dtypes(r.itype);
  double s = t.dmax * t.dsign;
  if (s == 0.0) return;
  r.norm_value = r.value / s;
  r.norm_tol = r.tolerance / s;
}

void normalizedipoles() {
  for (int i = 1; i <= ori_data.n_rdc; ++i) normalizedipole(i);
}

void printrdcinfo() {
  const OriData& d = ori_data;
  const Telvadata& t = telvadata;
  if (t.wori <= 0.0) {
    putlin(4, "RDC restraints not used.");
    return;
  }
  putlin(4, "RDC restraints used with weight       " + textio::fmtf(t.wori, 12, 6));
  if (t.pos_gyros == 0) putlin(4, "All gyromagnetic ratios retain their signs.");
  putlin(4, "Axial and rhombic components of alignment tensors from the input file:");
  for (int o = 1; o <= d.n_orientations; ++o) {
    const orientation_record& r = d.rdc_ori(o);
    putlin(4, "Axial component of orientation no " + intstr(o) + ":  " +
                  textio::fmtf(r.axial * d.hn_max, 12, 4));
    putlin(4, "Rhombic component of orientation no " + intstr(o) + ":" +
                  textio::fmtf(r.rhombic, 12, 4));
  }
  if (t.rdc_pot == 2 || t.rdc_pot == 3) {
    putlin(4, "Vector-angle RDC potential active.");
    if (t.oip_scaling == 1) putlin(4, "Orientation independent RDC percent scaling active.");
    if (t.cross_dip == 1) putlin(4, "Cross RDC type orientation independent restraints allowed.");
    if (t.combine_oi == 1) putlin(4, "Combining RDCs from different alignments.");
  } else {
    putlin(4, "Vector-angle RDC potential not active.");
  }
  putlin(4, tensor_potential() ? "Vector-tensor RDC potential active." : "Vector-tensor RDC potential not active.");
  if (t.opt_tensor == 1) putlin(4, "Optimising RDC axial and rhombic components during calculations.");
}

void readrdc(std::istream& in, int append, int mode) {
  const passedover::ReadScope indexed;
  OriData& d = ori_data;
  CovalentGeometry covalent;
  d.first_rdc_round = 1;
  // The file names no dipole types: a session without any (a fresh one
  // reading what "write rdc" wrote) makes each kind of coupling's type as
  // "rdc make" does, from the covalent geometry, and says so once.
  bool typeless = !d.dtypes.allocated() || d.n_dtypes == 0;
  const std::vector<std::string> lines = read_lines(in);
  int count = 0, maxori = 0, norilines = 0, data = 0;
  std::size_t maxline = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::vector<std::string> w = textio::split(lines[l], 99);
    if (skipped(lines[l], w)) continue;
    ++data;
    norilines += w.size() == 3 || w.size() == 4;
    // A line damaged by an overflowing or run-together field is not passed
    // over as a line of another kind.
    if (w.size() != 10 && ori_lines::garbled(w, {3, 4, 10})) {
      cannot_read(int(l) + 1, lines[l]);
      return;
    }
    if (w.size() != 10) continue;
    int o = 0;
    if (!textio::readint(w[9], o)) {
      textcheck::badfield("the orientation number", "field 10", w[9], "a whole number");
      cannot_read(int(l) + 1, lines[l]);
      return;
    }
    ++count;
    if (o > maxori) maxori = o, maxline = l;
  }
  // A file of which no line is one of an RDC file is refused, as a file of
  // another kind is by the other readers; one of comments alone reads as
  // empty.
  if (data > 0 && count == 0 && norilines == 0) {
    textcheck::told();
    const std::string like = textcheck::looks(0);
    errmsg("No line" + textcheck::where() + " is an orientation line (3 or 4 fields) or a coupling line (10 fields)." +
           (like.empty() ? "" : "@/" + strp(like)));
    return;
  }
  // Orientation records are sized to the largest number: a number beyond
  // every orientation the file and the data could hold is an error, not a
  // request for that many records.
  if (maxori > count + norilines + (append == 1 ? d.n_orientations : 0)) {
    errmsg("Orientation number " + intp(maxori) + " out of range.");
    cannot_read(int(maxline) + 1, lines[maxline]);
    return;
  }
  const int base = append == 1 ? d.n_rdc : 0;
  initialize_rdcs(count, maxori, append);
  const int nori = d.rdc_ori.extent();
  std::vector<int> per(std::size_t(nori + 1), 0);
  if (append == 1)
    for (int o = 1; o <= nori; ++o) per[std::size_t(o)] = d.rdc_ori(o).nrdc;

  int nread = 0;
  std::size_t l = 0;
  bool failed = false;
  // Axial components in Hz, made relative to hn_max once every type the
  // file's couplings needed exists (a new N-H type sets hn_max).
  std::vector<std::pair<int, double>> axial;
  for (; l < lines.size() && !failed; ++l) {
    const std::string& line = lines[l];
    std::vector<std::string> w = textio::split(line, 99);
    if (skipped(line, w)) continue;
    // An orientation without a tensor molecule (3 words) is the one the
    // writer puts out for it: the vector-tensor term fits its tensor by SVD.
    if (w.size() == 3 || w.size() == 4) {
      int o = 0, c = -1;
      double da = 0.0, r = 0.0;
      bool centre = w.size() == 4 && tensor_potential();
      // The tensor of a file takes the ranges of the tensor command.
      if (!textio::readint(w[0], o))
        textcheck::badfield("the orientation number", "field 1", w[0], "a whole number");
      else if (!textio::readreal(w[1], da))
        textcheck::badfield("the axial component Da", "field 2", w[1], "a finite number");
      else if (!textio::readreal(w[2], r))
        textcheck::badfield("the rhombicity R", "field 3", w[2], "a finite number");
      else if (centre && !textio::readint(w[3], c))
        textcheck::badfield("the centre residue", "field 4", w[3], "a whole number");
      if (!textio::readint(w[0], o) || !textio::readreal(w[1], da) || !textio::readreal(w[2], r) ||
          (centre && !textio::readint(w[3], c)) || !quantity::check(quantity::kTensor, da) ||
          (r != kUndefinedRhombicity && !quantity::check(quantity::kRhombicity, r))) {
        failed = true;
        break;
      }
      if (o < 1 || o > nori) {
        errmsg("Orientation number " + intp(o) + " out of range.");
        failed = true;
        break;
      }
      axial.emplace_back(o, da);
      d.rdc_ori(o).rhombic = r;
      if (centre) d.rdc_ori(o).cres = c;
    } else if (w.size() == 10) {
      // A dipole type that could not be made ends the reading here.
      if (haverr()) {
        failed = true;
        break;
      }
      rdc_record rec;
      bool keep = false;
      if (!read_rdc_line(w, mode, rec, keep)) {
        failed = true;
        break;
      }
      if (!keep) {
        skipnote::add("restraint", " skipped", std::to_string(l + 1));
        continue;
      }
      if (rec.iori < 1 || rec.iori > nori) {
        errmsg("Orientation number " + intp(rec.iori) + " out of range.");
        failed = true;
        break;
      }
      int i = base + nread + 1;
      if (i > d.n_rdc) fatmsg("Index out of bounds in line " + intp(int(l) + 1) + ".");
      d.rdc_in(i) = rec;
      if (typeless) {
        putlin(2, "No dipole types defined: each kind of coupling of the file gets one at its distance in the "
                  "covalent geometry (\"rdc distance atominfo=... distance=...\" defines one beforehand).");
        typeless = false;
      }
      identifytype(d.rdc_in(i));
      // A record without a dipole type is not kept; one refused with an
      // error ends the reading.
      if (d.rdc_in(i).itype < 1) {
        d.rdc_in(i) = rdc_record();
        if (haverr()) {
          failed = true;
          break;
        }
        continue;
      }
      ++per[std::size_t(rec.iori)];
      ++nread;
    }
  }
  if (!failed && haverr()) failed = true, l = lines.size();
  for (const auto& [o, da] : axial) d.rdc_ori(o).axial = da / d.hn_max;
  // Only the records actually read are kept.
  alordc(base + nread, 0);
  d.n_rdc = base + nread;
  d.n_orientations = d.rdc_ori.extent();
  for (int o = 1; o <= d.n_orientations; ++o) d.rdc_ori(o).nrdc = per[std::size_t(o)];
  // The records kept after a line that cannot be read are normalised like
  // all others: every user of a record relies on its normalised values.
  if (telvadata.pos_gyros == 1) {
    for (int j = 1; j <= d.n_dtypes; ++j) d.dtypes(j).dmax = std::fabs(d.dtypes(j).dmax);
    d.hn_max = std::fabs(d.hn_max);
  }
  normalizedipoles();
  d.first_rdc_round = 1;
  if (failed) {
    std::size_t at = l < lines.size() ? l : lines.size() - (lines.empty() ? 0 : 1);
    cannot_read(int(at) + 1, lines.empty() ? std::string() : lines[at]);
    return;
  }
  printrdcinfo();
}

}  // namespace ori_readrdc

namespace ori_write {

void writerdc(std::ostream& out, int& count) {
  const OriData& d = ori_data;
  const Telvadata& t = telvadata;
  count = 0;
  if (!d.rdc_ori.allocated() || !d.rdc_in.allocated()) {
    errmsg("No RDCs present which to write into file");
    return;
  }
  // The whole file is made first: a value the reader could not take back
  // refuses the write before anything is written.
  std::string file, bad;
  auto put = [&](ori_lines::Line& l) {
    file += l.text + '\n';
    if (bad.empty()) bad = l.bad;
  };
  for (int o = 1; o <= d.rdc_ori.extent(); ++o) {
    const orientation_record& r = d.rdc_ori(o);
    const std::string of = " of orientation no " + intstr(o);
    ori_lines::Line l;
    l.integer(o, 3, "number" + of);
    l.real(r.axial * d.hn_max, 12, 5, "axial component" + of);
    l.real(r.rhombic, 10, 5, "rhombic component" + of);
    if (r.cres != -1) l.integer(r.cres, 8, "centre residue" + of);
    put(l);
  }
  for (int i = 1; i <= d.n_rdc; ++i) {
    const rdc_record& r = d.rdc_in(i);
    const std::string of = " of RDC no " + intstr(i);
    ori_lines::Line l;
    for (int k = 1; k <= 2; ++k) l.atom(t.ir(r.ires(k)), r.res_name(k), r.atom_name(k), of);
    l.measured(r.value, r.tolerance, r.weight, of);
    l.integer(r.iori, 3, "orientation number" + of);
    put(l);
  }
  if (ori_lines::refused(bad)) return;
  out << file;
  count = d.n_rdc;
}

}  // namespace ori_write

namespace {

void read_kind(std::istream& in, const std::string& file, int mode) {
  // The switch of the vector-tensor weight is the user's setting: clearing
  // turns it off only for want of data, and data read in its place keep it.
  const int sw = telvadata.rdc_vts_on;
  // What the read replaces, kept for a file whose every restraint is passed
  // over: it stores nothing, and the list stays as the other readers keep theirs.
  const OriData held = ori_data;
  const int switches[3] = {telvadata.rdc_vts_on, telvadata.rdc_vas1_on, telvadata.rdc_vas2_on};
  if (!option("append")) ori_readrdc::clearrdc();
  int before = ori_data.n_rdc;
  ori_readrdc::readrdc(in, ori_data.n_rdc > 0 ? 1 : 0, mode);
  if (!haverr() && ori_data.n_rdc == before && skipnote::total() > 0) {
    ori_data = held;
    telvadata.rdc_vts_on = switches[0], telvadata.rdc_vas1_on = switches[1], telvadata.rdc_vas2_on = switches[2];
    putlin(2, "RDC restraint file " + strq(file) + " read, 0 restraints.");
    if (held.n_rdc > 0) skipnote::keptall(file, plural(held.n_rdc, "RDC restraint"));
    return;
  }
  // The records kept, also after a line that cannot be read, are in force.
  if (ori_data.n_rdc > 0) {
    telvadata.rdc_vts_on = sw;
    ori_schedule::tensor_weight_loaded();
  }
  if (haverr()) return;
  putlin(2, "RDC restraint file " + strq(file) + " read, " + plural(ori_data.n_rdc - before, "restraint") + ".");
}

WriteSummary write_kind(std::ostream& out, const WriteCtx& c) {
  int count = 0;
  if (option("calculated"))
    ori_write::writecalcrdc(out, count);
  else
    ori_write::writerdc(out, count);
  std::string file = c.file;
  return [file, count] {
    putlin(2, "RDC restraint file " + strq(file) + " written, " + plural(count, "RDC") + ".");
  };
}

}  // namespace

void regrdcfiles() {
  regreadkind("rdc", read_kind);
  regwritekind("rdc", write_kind);
}
