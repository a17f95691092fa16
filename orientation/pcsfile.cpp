// The PCS restraint file: reader with its summary, the writers, and the
// kind `pcs` of the read and write commands.
#include "orientation/pcsfile.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/readcmd.h"
#include "files/textio.h"
#include "files/writecmd.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/needs.h"
#include "model/lookup.h"
#include "model/passedover.h"
#include "model/quantities.h"
#include "model/skipnote.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/orilines.h"
#include "orientation/orischedule.h"
#include "orientation/oriterms.h"

namespace {

// Words of a file line: none for a comment line.
std::vector<std::string> words(const std::string& line) {
  if (!line.empty() && line[0] == '#') return {};
  return textio::split(line, 99);
}

void cannot_read(int lnum, const std::string& line) {
  textcheck::cannotread(lnum, line);
}

// A metal number: readable and at least 1.
bool metal_number(const std::string& w, int& m) { return textio::readint(w, m) && m >= 1; }

void read_kind(std::istream& in, const std::string& file, int mode) {
  // The switch of the PCS weight is the user's setting: clearing turns it
  // off only for want of data, and data read in its place keep it.
  const int sw = telvadata.pcs_ws_on;
  // What the read replaces, kept for a file whose every restraint is passed
  // over: it stores nothing, and the list stays as the other readers keep theirs.
  const OriData& h = ori_data;
  struct Held {
    int nviol, n, nmetals;
    double w;
    bool full;
    DArr<pcs_record> in;
    decltype(h.pcs_viol) viol;
    decltype(h.pcs_stat) stat;
    DArr<metal_record> metals;
  } held{h.n_pcs_viol, h.n_pcs, h.n_metals, h.pcs_w, h.pcs_full_weight, h.pcs_in, h.pcs_viol, h.pcs_stat, h.metal_mol};
  if (!option("append")) ori_readpcs::clearpcs();
  const int before = ori_data.n_pcs;
  ori_readpcs::readpcs(in, mode);
  if (!haverr() && ori_data.n_pcs == before && skipnote::total() > 0) {
    OriData& o = ori_data;
    o.n_pcs_viol = held.nviol, o.n_pcs = held.n, o.n_metals = held.nmetals, o.pcs_w = held.w;
    o.pcs_full_weight = held.full;
    o.pcs_in = std::move(held.in), o.pcs_viol = std::move(held.viol), o.pcs_stat = std::move(held.stat);
    o.metal_mol = std::move(held.metals);
    telvadata.pcs_ws_on = sw;
    putlin(2, "Pseudocontact shift restraint file " + strq(file) + " read, 0 restraints.");
    if (o.n_pcs + o.n_metals > 0)
      skipnote::keptall(file, plural(o.n_pcs, "pseudocontact shift restraint") + " and " + plural(o.n_metals, "metal"));
    return;
  }
  // The records kept, also after a line that cannot be read, are in force
  // with weight_pcs.
  if (ori_data.n_pcs > 0) {
    telvadata.pcs_ws_on = sw;
    ori_schedule::pcs_weight_loaded();
  }
  if (haverr()) return;
  putlin(2, "Pseudocontact shift restraint file " + strq(file) + " read, " +
                plural(ori_data.n_pcs - before, "restraint") + ".");
}

WriteSummary write_kind(std::ostream& out, const WriteCtx& c) {
  const bool calculated = option("calculated");
  if (calculated)
    ori_write::writecalcpcs(out);
  else
    ori_write::writepcs(out);
  if (haverr()) return {};
  const int count = ori_data.n_pcs * (calculated ? telvadata.nsstr : 1);
  std::string file = c.file;
  return [file, count] {
    putlin(2, "Pseudocontact shift restraint file " + strq(file) + " written, " + plural(count, "PCS") + ".");
  };
}

// The centre atom of metal m as the file leaves it: a metal line of the
// file, else an old metal kept when appending.
int centre_of(int m, const std::map<int, metal_record>& metals, int oldmetals) {
  const auto it = metals.find(m);
  if (it != metals.end()) return frame_centre(it->second.cres);
  return m <= oldmetals ? metal_centre(ori_data.metal_mol(m)) : 0;
}

std::string centre_text(int atom, int m) {
  return "Atom " + strp(adescr(atom)) + " is the centre of metal no " + intp(m) + ".";
}

// A PCS on the centre atom of its own metal has no defined shift. A line of
// the file that gives one is an error, or under warning or skip a line
// passed over; an old record that a metal line of the file puts on its
// centre is an error at that metal line. False after an error.
bool off_centres(const std::map<int, metal_record>& metals, const std::map<int, int>& metal_lines,
                 int oldmetals, std::vector<pcs_record>& added, std::vector<int>& added_lines,
                 const std::vector<std::string>& lines, int mode) {
  const OriData& o = ori_data;
  if (o.n_pcs > 0)
    for (const auto& [m, lnum] : metal_lines)
      for (int i = 1; i <= o.n_pcs; ++i)
        if (o.pcs_in(i).imetal == m && pcs_atom_is(o.pcs_in(i).iat, frame_centre(metals.at(m).cres))) {
          errmsg(centre_text(o.pcs_in(i).iat, m));
          cannot_read(lnum, lines[size_t(lnum) - 1]);
          return false;
        }
  std::vector<pcs_record> kept;
  std::vector<int> kept_lines;
  for (size_t k = 0; k < added.size(); ++k) {
    const pcs_record& p = added[k];
    const int lnum = added_lines[k];
    if (!pcs_atom_is(p.iat, centre_of(p.imetal, metals, oldmetals))) {
      kept.push_back(p), kept_lines.push_back(lnum);
      continue;
    }
    if (mode == 0) {
      errmsg(centre_text(p.iat, p.imetal));
      cannot_read(lnum, lines[size_t(lnum) - 1]);
      return false;
    }
    if (mode == 1) wrnmsg(centre_text(p.iat, p.imetal));
    skipnote::add("restraint", " skipped", std::to_string(lnum));
  }
  added = std::move(kept), added_lines = std::move(kept_lines);
  return true;
}

}  // namespace

namespace ori_readpcs {

void readpcs(std::istream& in, int mode) {
  const passedover::ReadScope indexed;
  OriData& o = ori_data;
  std::vector<std::string> lines;
  for (std::string line; textio::getline(in, line, 200);) lines.push_back(line);

  // First pass: the metal numbers fix the size of the metal table; a metal
  // line counts as well, so that none lies beyond it.
  const bool append = o.n_pcs > 0;
  int maxmetal = 0, data = 0, known = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    std::vector<std::string> w = words(lines[l]);
    int m = 0;
    data += !w.empty();
    known += w.size() == 4 || w.size() == 7;
    // A line damaged by an overflowing or run-together field is not passed
    // over as a line of another kind.
    if (w.size() != 7 && ori_lines::garbled(w, {4, 7})) return cannot_read(int(l) + 1, lines[l]);
    if (w.size() == 7) {
      if (!metal_number(w[6], m))
        return textcheck::badfield("the metal number", "field 7", w[6], "a whole number from 1 on"),
               cannot_read(int(l) + 1, lines[l]);
      maxmetal = std::max(maxmetal, m);
    } else if (w.size() == 4 && metal_number(w[0], m)) {
      maxmetal = std::max(maxmetal, m);
    }
  }
  // A file of which no line is one of a PCS file is refused, as a file of
  // another kind is by the other readers; one of comments alone reads as
  // empty.
  if (data > 0 && known == 0) {
    textcheck::told();
    const std::string like = textcheck::looks(0);
    errmsg("No line" + textcheck::where() + " is a metal line (4 fields) or a restraint line (7 fields)." +
           (like.empty() ? "" : "@/" + strp(like)));
    return;
  }
  const int oldmetals = append ? std::min(o.n_metals, o.metal_mol.extent()) : 0;
  const int nmetals = std::max(maxmetal, oldmetals);

  // Second pass into scratch records: the data change only when all is read.
  // Metals are kept by number, so that a wild number allocates nothing.
  std::map<int, metal_record> metals;
  std::map<int, int> metal_lines;
  std::vector<pcs_record> added;
  std::vector<int> added_lines;
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    const int lnum = int(l) + 1;
    std::vector<std::string> w = words(line);
    auto bad = [&](const char* name, size_t i, const char* expected) {
      textcheck::badfield(name, "field " + std::to_string(i + 1), w[i], expected);
    };
    if (w.size() == 4) {
      int m = 0, cres = 0;
      double ax = 0.0, rh = 0.0;
      if (!metal_number(w[0], m)) return bad("the metal number of a metal line", 0, "a whole number from 1 on"), cannot_read(lnum, line);
      if (!textio::readreal(w[1], ax)) return bad("the axial tensor component of a metal line", 1, "a finite number"), cannot_read(lnum, line);
      if (!textio::readreal(w[2], rh))
        return bad("the rhombic tensor component of a metal line", 2, "a finite number"), cannot_read(lnum, line);
      if (!textio::readint(w[3], cres)) return bad("the centre residue of a metal line", 3, "a whole number"), cannot_read(lnum, line);
      if (!quantity::check(quantity::kTensor, ax) || !quantity::check(quantity::kTensor, rh))
        return cannot_read(lnum, line);
      metal_record& mm = metals[m];
      mm.axial = ax * kPcsAxialScale;
      mm.rhombic = rh * kPcsRhombicScale;
      mm.number = m;
      mm.cres = cres;
      metal_lines[m] = lnum;
    } else if (w.size() == 7) {
      pcs_record p;
      int resnum = 0;
      if (!textio::readint(w[0], resnum)) return bad("the residue number", 0, "a whole number"), cannot_read(lnum, line);
      p.res_name = textio::cut(w[1], 5);
      p.atom_name = textio::cut(w[2], 5);
      // A residue the read of the molecule passed over is named with the cause.
      p.ires = passedover::lacks(resnum, p.res_name, mode) ? 0 : iresid(resnum, p.res_name, mode);
      if (haverr()) return cannot_read(lnum, line);
      p.iat = p.ires > 0 ? iatom(p.atom_name, p.ires, mode) : 0;
      if (haverr()) return cannot_read(lnum, line);
      // A line whose atom is not found under warning or skip is dropped.
      if (p.iat < 1) {
        skipnote::add("restraint", " skipped", std::to_string(lnum));
        continue;
      }
      if (!textio::readreal(w[3], p.value)) return bad("the shift", 3, "a finite number"), cannot_read(lnum, line);
      if (!textio::readreal(w[4], p.tolerance))
        return bad("the tolerance", 4, "a finite number"), cannot_read(lnum, line);
      if (!textio::readreal(w[5], p.weight)) return bad("the weight", 5, "a finite number"), cannot_read(lnum, line);
      if (!metal_number(w[6], p.imetal))
        return bad("the metal number", 6, "a whole number from 1 on"), cannot_read(lnum, line);
      if (!quantity::check(quantity::kOriValue, p.value) ||
          !quantity::check(quantity::kOriTolerance, p.tolerance) || !quantity::check(quantity::kWeight, p.weight))
        return cannot_read(lnum, line);
      added.push_back(p);
      added_lines.push_back(lnum);
    }
  }
  // A metal record that no metal line fills has no tensor and no frame.
  for (int m = 1; m <= nmetals; ++m)
    if (m > oldmetals && !metals.count(m)) {
      // Named with the metal line it lacks and the first line that needs it.
      // Else the first metal line beyond it, or the first line that needs a
      // metal beyond it: metals are numbered without a gap.
      size_t first = 0, beyond = 0, needs = 0;
      int n = 0, later = 0, needed = 0;
      for (size_t l = 0; l < lines.size() && first == 0; ++l) {
        std::vector<std::string> w = words(lines[l]);
        if (w.size() == 7 && metal_number(w[6], n) && n == m) first = l + 1;
        if (w.size() == 7 && metal_number(w[6], n) && n > m && needs == 0) needs = l + 1, needed = n;
        if (w.size() == 4 && metal_number(w[0], n) && n > m && beyond == 0) beyond = l + 1, later = n;
      }
      const std::string gap = ", and the metals are numbered from 1 without a gap.";
      const std::string why =
          first > 0    ? "; line " + intp(int(first)) + " is the first that needs it."
          : beyond > 0 ? "; line " + intp(int(beyond)) + " defines metal " + intp(later) + gap
          : needs > 0  ? "; line " + intp(int(needs)) + " is the first that needs metal " + intp(needed) + gap
                       : ".";
      errmsg("Metal no " + intp(m) + " is not defined: no line" + textcheck::where() + " is its metal line (\"" +
             std::to_string(m) + " axial rhombic centre-residue\", 4 fields)" + why);
      // Else the refusal names the last line read.
      if (first > 0 || beyond > 0 || needs > 0) textcheck::told();
      return;
    }

  // A metal whose centre residue lacks the frame atoms could never be placed.
  for (const auto& [m, mm] : metals)
    if (!frame_residue(mm.cres)) {
      errmsg("Not all metal orientation molecules found. Check the residue numbering.");
      const int lnum = metal_lines.at(m);
      return cannot_read(lnum, lines[size_t(lnum) - 1]);
    }
  if (!off_centres(metals, metal_lines, oldmetals, added, added_lines, lines, mode)) return;

  const int base = append ? o.n_pcs : 0;
  const int total = base + int(added.size());
  if (total > 0)
    alopcs(total, 0);
  else
    alopcs(0, 0);
  o.n_pcs = total;
  for (int k = 1; k <= int(added.size()); ++k) o.pcs_in(base + k) = added[size_t(k) - 1];
  DArr<metal_record> all;
  all.alloc(nmetals);
  for (int m = 1; m <= oldmetals; ++m) all(m) = o.metal_mol(m);
  for (const auto& [m, mm] : metals) all(m) = mm;
  o.metal_mol = std::move(all);
  o.n_metals = nmetals;
  setmetalcenters();
  printpcsinfo();
}

void printpcsinfo() {
  const OriData& o = ori_data;
  const double w = telvadata.pcs_max_k1;
  if (w <= 0.0) {
    putlin(4, "Pseudocontact shift restraints not used.");
    return;
  }
  putlin(4, "Pseudocontact shift restraints used with weight" + realf(w, 12, 6) + ".");
  for (int m = 1; m <= o.n_metals; ++m) {
    const metal_record& mm = o.metal_mol(m);
    putlin(4, "Axial component of metal no " + intp(m) + ":" + realf(mm.axial / kPcsAxialScale, 12, 4));
    putlin(4, "Rhombic component of metal no " + intp(m) + ":" + realf(mm.rhombic / kPcsRhombicScale, 12, 4));
  }
}

}  // namespace ori_readpcs

namespace ori_write {

void writepcs(std::ostream& out) {
  const OriData& o = ori_data;
  const Telvadata& t = telvadata;
  if (!o.metal_mol.allocated() || !o.pcs_in.allocated()) {
    errmsg("No PCSs present which to write into file");
    return;
  }
  // The whole file is made first: a value the reader could not take back
  // refuses the write before anything is written.
  std::string file, bad;
  auto put = [&](ori_lines::Line& l) {
    file += l.text + '\n';
    if (bad.empty()) bad = l.bad;
  };
  for (int m = 1; m <= o.metal_mol.extent(); ++m) {
    const metal_record& mm = o.metal_mol(m);
    const std::string of = " of metal no " + intstr(m);
    ori_lines::Line l;
    l.integer(m, 3, "number" + of);
    l.real(mm.axial / kPcsAxialScale, 12, 5, "axial component" + of);
    l.real(mm.rhombic / kPcsRhombicScale, 12, 5, "rhombic component" + of);
    l.integer(mm.cres, 8, "centre residue" + of);
    put(l);
  }
  for (int i = 1; i <= o.n_pcs; ++i) {
    const pcs_record& p = o.pcs_in(i);
    const std::string of = " of PCS no " + intstr(i);
    ori_lines::Line l;
    l.atom(t.ir(p.ires), p.res_name, p.atom_name, of);
    l.measured(p.value, p.tolerance, p.weight, of);
    l.integer(p.imetal, 3, "metal number" + of);
    put(l);
  }
  if (ori_lines::refused(bad)) return;
  out << file;
}

void writecalcpcs(std::ostream& out) {
  const OriData& o = ori_data;
  Telvadata& t = telvadata;
  // A listing of no line is refused, as every empty list is.
  if (!o.pcs_in.allocated() || o.n_pcs < 1) {
    errmsg("No PCSs present which to write into file");
    return;
  }
  if (t.nsstr < 1) {
    errmsg(nostructures("No structures selected which to write into file"));
    return;
  }
  // Which structures the shifts are back-calculated from: the stored ones
  // selected, never the current one.
  out << "# Observed and back-calculated PCSs (ppm) of each selected stored structure, with the\n"
         "# tensors of the metals as held; not of the current structure.\n"
         "# Columns: atom, observed, calculated, observed - calculated, metal.\n";
  const KeepCurrent keep;
  for (int k = 1; k <= t.nsstr; ++k) {
    // The k-th selected structure, named by its own number.
    const int s = t.isstr(k);
    copstr(s, 0);
    ori_viol::pseudo_viol();
    out << "Structure no. " << textio::fmtiw(s, 4) << '\n';
    for (int i = 1; i <= o.n_pcs; ++i) {
      const pcs_record& p = o.pcs_in(i);
      // Every value whole, after a blank where it would touch the one
      // before it: the columns of values that fit stay as they are.
      ori_lines::Line l;
      l.atom(t.ir(p.ires), p.res_name, p.atom_name, "");
      l.listed(p.value, 10, 3);
      l.listed(p.calc, 10, 3);
      l.listed(p.value - p.calc, 10, 3);
      l.integer(p.imetal, 3, "");
      out << l.text << '\n';
    }
  }
}

}  // namespace ori_write

void regpcsfile() {
  regreadkind("pcs", read_kind);
  regwritekind("pcs", write_kind);
}
