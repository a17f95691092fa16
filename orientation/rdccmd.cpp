// The rdc command: selections and listings of the RDC records, changes of
// their fields, deletion, new records between atom selections, alignment
// tensor parameters and dipole types.
#include "orientation/rdccmd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/textio.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/lookup.h"
#include "model/quantities.h"
#include "model/selection.h"
#include "model/telvadata.h"
#include "orientation/oirestr.h"
#include "orientation/oricmds.h"
#include "orientation/orihist.h"
#include "orientation/oridata.h"
#include "orientation/orischedule.h"
#include "orientation/rdcfile.h"

namespace ori_cmds {

namespace {

const char* const kNoun = "residual dipolar coupling constant";
const char* const kRestraint = "residual dipolar coupling restraint";

bool angle_potential() { return telvadata.rdc_pot == 2 || telvadata.rdc_pot == 3; }

void regenerate() {
  if (angle_potential()) ori_oi::calculateoirestraints();
}

int nselected(const DArr<bool>& mask) {
  int n = 0;
  for (int i = 1; i <= ori_data.n_rdc; ++i) n += mask(i);
  return n;
}

void list(const DArr<bool>& mask) {
  for (int i = 1; i <= ori_data.n_rdc; ++i)
    if (mask(i)) putlin(2, ori_readrdc::rdcline(i));
}

void select(const DArr<bool>& mask, bool store) {
  OriData& d = ori_data;
  if (store)
    for (int i = 1; i <= d.n_rdc; ++i) d.rdc_in(i).selected = mask(i) ? kOriTrue : kOriFalse;
  if (inflev() > 3) list(mask);
  putlin(2, plural(nselected(mask), kNoun) + " selected.");
}

// Orientation numbers a record may carry: those of the orientation records,
// or 1 while there are none (the first record creates it).
bool valid_orientation(int o) { return o >= 1 && o <= std::max(ori_data.n_orientations, 1); }

// Whether a text of `set` reads as a tolerance or weight (field 2, 3) or as
// an orientation number in range (4); false with an error otherwise.
bool valid_text(const std::string& text, int field) {
  double real = 0.0;
  int integer = 0;
  bool ok = field == 4 ? textio::readint(text, integer) : textio::readreal(text, real);
  if (!ok) {
    errmsg("Illegal number " + strq(text) + ".");
    return false;
  }
  if (field == 4 && !valid_orientation(integer)) {
    errmsg("Orientation number " + intp(integer) + " out of range.");
    return false;
  }
  return field == 4 || quantity::check(field == 2 ? quantity::kOriTolerance : quantity::kWeight, real);
}

// Adds step to the count of the orientation of every record in the mask.
void move_counts(const DArr<bool>& mask, int step) {
  OriData& d = ori_data;
  for (int i = 1; i <= d.n_rdc; ++i) {
    int o = d.rdc_in(i).iori;
    if (mask(i) && o >= 1 && o <= d.n_orientations) d.rdc_ori(o).nrdc += step;
  }
}

void set(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count, "value=*= tolerance=*= weight=*= orientation=*=");
  if (haverr()) return;
  OriData& d = ori_data;
  std::string text[4] = {textutil::rtrim(getpar("value")), textutil::rtrim(getpar("tolerance")),
                         textutil::rtrim(getpar("weight")), textutil::rtrim(getpar("orientation"))};
  // A text longer than its field is refused, never read cut short.
  for (int f = 1; f <= 4; ++f)
    if (text[f - 1].size() > (f == 1 ? 20u : 10u)) {
      errmsg((f == 1 ? "Illegal function " : "Illegal number ") + strq(text[f - 1]) + ".");
      return;
    }
  const int nsel = nselected(mask);
  if (nsel == 0) {
    putlin(2, "No residual dipolar coupling constants selected.");
    return;
  }
  // Every text is checked before any record changes.
  for (int f = 2; f <= 4; ++f)
    if (!text[f - 1].empty() && !valid_text(text[f - 1], f)) return;
  std::vector<double> values;
  if (!text[0].empty()) {
    std::vector<bool> sel(std::size_t(d.n_rdc));
    values.resize(std::size_t(d.n_rdc));
    for (int i = 1; i <= d.n_rdc; ++i) sel[std::size_t(i - 1)] = mask(i), values[std::size_t(i - 1)] = d.rdc_in(i).value;
    int flag = 0;
    funcrm(text[0], "value", values.data(), sel, d.n_rdc, flag);
    if (flag != 0) {
      errmsg("Illegal function " + strq(text[0]) + ".");
      return;
    }
    for (int i = 1; i <= d.n_rdc; ++i)
      if (mask(i) && !quantity::check(quantity::kOriValue, values[std::size_t(i - 1)])) return;
    for (int i = 1; i <= d.n_rdc; ++i) d.rdc_in(i).value = values[std::size_t(i - 1)];
    ori_readrdc::normalizedipoles();
    regenerate();
    putlin(2, "Value of " + plural(nsel, kRestraint) + " set.");
  }
  static const char* const label[4] = {"", "Set tolerances of ", "Set weights of ", "Set orientations of "};
  for (int f = 2; f <= 4; ++f) {
    if (text[f - 1].empty()) continue;
    // The orientation counts follow the records.
    if (f == 4) move_counts(mask, -1);
    setvalues(1, f, mask, d.n_rdc, text[f - 1]);
    if (f == 4) move_counts(mask, 1);
    if (f == 2)
      for (int i = 1; i <= d.n_rdc; ++i)
        if (mask(i)) ori_readrdc::normalizedipole(i);
    regenerate();
    putlin(2, std::string(label[f - 1]) + plural(nsel, kRestraint) + " to " + strp(text[f - 1]));
  }
}

void remove(const DArr<bool>& mask) {
  OriData& d = ori_data;
  int kept = 0;
  for (int i = 1; i <= d.n_rdc; ++i) {
    if (mask(i)) {
      int o = d.rdc_in(i).iori;
      if (o >= 1 && o <= d.n_orientations) --d.rdc_ori(o).nrdc;
      continue;
    }
    ++kept;
    if (kept != i) d.rdc_in(kept) = d.rdc_in(i);
  }
  putlin(2, intp(d.n_rdc - kept) + " residual dipolar coupling constants deleted.");
  d.n_rdc = kept;
  alordc(d.n_rdc, 0);
  // Restraints between deleted RDCs must not stay in force: the next
  // evaluation generates them from the remaining ones.
  ori_oi::dropoirestraints();
}

// Appends one record between atoms a and b; false (error given) when no
// dipole type could be found or made for it.
bool add_record(int a, int b, double value, double tol, double weight, int o) {
  OriData& d = ori_data;
  const Telvadata& t = telvadata;
  if (!d.rdc_in.allocated())
    ori_readrdc::initialize_rdcs(1, std::max(d.n_orientations, 1), 0);
  else
    alordc(d.n_rdc + 1, 0);
  const int n = d.n_rdc;
  rdc_record& r = d.rdc_in(n);
  r.iat(1) = a, r.iat(2) = b;
  for (int k = 1; k <= 2; ++k) {
    r.ires(k) = t.iar(r.iat(k));
    r.res_name(k) = textio::cut(t.rnam(r.ires(k)), 5);
    r.atom_name(k) = textio::cut(t.anam(r.iat(k)), 5);
  }
  r.value = value, r.tolerance = tol, r.weight = weight, r.iori = o;
  r.selected = kOriTrue;
  ori_readrdc::identifytype(r);
  if (r.itype < 1) {
    alordc(n - 1, 0);
    return false;
  }
  ori_readrdc::normalizedipole(n);
  ++d.rdc_ori(o).nrdc;
  return true;
}

void make(Words& par, int& count) {
  params(par, count,
         "first=* second=* value=" + quantity::optionreal(quantity::kOriValue) + "=1.0 tolerance=" + quantity::optionreal(quantity::kOriTolerance) +
             "=0.5 weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 orientation=@i=1");
  if (haverr()) return;
  const Telvadata& t = telvadata;
  DArr<bool> first, second;
  getsel("first", 1, first);
  if (haverr()) return;
  getsel("second", 1, second);
  if (haverr()) return;
  // A value left out is the default the usage shows (1.0), with or without
  // structures: a make that added nothing and said nothing looked done.
  const double value = rparam("value");
  const double tol = rparam("tolerance"), weight = rparam("weight");
  const int o = iparam("orientation");
  if (!valid_orientation(o)) {
    errmsg("Orientation number " + intp(o) + " out of range.");
    return;
  }
  // A pair refused with an error refuses the whole command: the records and
  // dipole types made before it are taken back.
  const OriData before = ori_data;
  int added = 0;
  for (int i = 1; i <= t.na; ++i) {
    if (!first(i)) continue;
    for (int j = 1; j <= t.na; ++j) {
      if (!second(j) || (i >= j && first(j) && second(i))) continue;
      int a = i, b = j;
      sorta(a, b);
      if (!add_record(a, b, value, tol, weight, o)) {
        ori_data = before;
        return;
      }
      ++added;
    }
  }
  regenerate();
  if (added > 0) ori_schedule::tensor_weight_loaded();
  putlin(2, plural(added, kNoun) + " added.");
}

void tensor(Words& par, int& count) {
  OriData& d = ori_data;
  if (d.n_orientations < 1) {
    errmsg("No RDC data.");
    return;
  }
  // The ranges of the RDC file's orientation line.
  params(par, count, "magnitude=" + quantity::optionreal(quantity::kTensor) + "=0.0 rhombicity=" +
                         quantity::optionreal(quantity::kRhombicity) + "=0.0 residue=@i=0 orientation=0<@i<=" +
                         intstr(d.n_orientations) + "=1");
  if (haverr()) return;
  const int o = iparam("orientation");
  // -1 means no tensor molecule; any other residue needs the frame atoms, or
  // the next evaluation of the vector-tensor term ends the program.
  if (havpar("residue") && iparam("residue") != -1 && !frame_residue(iparam("residue"))) {
    errmsg("Residue " + intp(iparam("residue")) + " has no frame atoms A0, AX, AY and AZ.");
    return;
  }
  orientation_record& r = d.rdc_ori(o);
  if (havpar("magnitude")) r.axial = rparam("magnitude") / d.hn_max;
  if (havpar("rhombicity")) r.rhombic = rparam("rhombicity");
  if (havpar("residue")) {
    r.cres = iparam("residue");
    // The frame of the new residue (none for -1) is located at the next
    // evaluation; the old frame atoms must not stay in use.
    r.tatoms = Fix<int, 4>{{-1, -1, -1, -1}};
  }
  putlin(2, "Tensor parameters set for orientation " + intp(o) + ".");
}

void fittensor(Words& par, int& count) {
  params(par, count, "method=simplex|gridsearch=simplex");
  if (haverr()) return;
  if (ori_data.n_rdc < 1) {
    errmsg("No RDC data to fit.");
    return;
  }
  if (textutil::rtrim(getpar("method")) == "gridsearch")
    ori_histogram::fit_dxrx_grid();
  else
    ori_histogram::fit_dxrx_ameba();
}

std::string describe_type(const std::string& n1, int o1, const std::string& n2, int o2, double dist) {
  return strq(n1) + "[" + intp(o1) + "] " + strq(n2) + "[" + intp(o2) + "] " + textio::fmtf(dist, 9, 5);
}

// The largest axial component the orientation line of an RDC file holds
// (20 characters with 5 decimals and a sign).
constexpr double kMaxAxial = 1.0E13;

bool changetype(const std::string& n1, const std::string& n2, int o1, int o2, double dist, double sign,
                std::vector<std::string>& said);

void distance(Words& par, int& count) {
  params(par, count, "atominfo=* distance=@r= sign=@r=1.0");
  if (haverr()) return;
  std::string n1, n2;
  int o1 = 0, o2 = 0;
  bool found = false;
  if (!analysediptypestring(getpar("atominfo"), n1, n2, o1, o2, found) || !found) return;
  const double dist = rparam("distance"), sign = rparam("sign");
  // The maximal coupling goes with the inverse cube of the distance: a
  // distance so small that it overflows is refused like one of 0.
  const double cube = std::pow(dist * 1e-10, 3);
  if (!(dist > 0.0) || !(cube > 0.0) || !std::isfinite(sign / cube)) {
    errmsg("Illegal distance " + realp(dist, 5) + ".");
    return;
  }
  OriData& d = ori_data;
  // The axial components are kept relative to the N-H maximal coupling: a
  // type that changes it is taken only when every orientation's component
  // still fits the RDC file's columns (and so is written again).
  const OriData saved = d;
  std::vector<std::string> said;
  if (!changetype(n1, n2, o1, o2, dist, sign, said)) return;
  for (int o = 1; d.rdc_ori.allocated() && o <= d.rdc_ori.extent(); ++o) {
    const double before = saved.rdc_ori(o).axial * saved.hn_max, da = d.rdc_ori(o).axial * d.hn_max;
    // Beyond the columns, or a component that would be written as 0.
    if (!(std::fabs(da) < kMaxAxial) || (before != 0.0 && !(std::fabs(da) >= 0.5E-5))) {
      d = saved;
      errmsg("Sign " + strp(numstr(sign, 6)) + " and distance " + strp(numstr(dist, 6)) +
             " would make the axial component of orientation " + intp(o) + " " + strp(numstr(da, 6)) +
             ", which the RDC file cannot hold.");
      return;
    }
  }
  for (const std::string& head : said) putlin(2, head + describe_type(n1, o1, n2, o2, dist));
}

// Sets the distance and sign of the dipole type, new or old; `said` gets the
// head of the line that tells which, once per type.
bool changetype(const std::string& n1, const std::string& n2, int o1, int o2, double dist, double sign,
                std::vector<std::string>& said) {
  OriData& d = ori_data;
  bool modified = false;
  for (int j = 1; j <= d.n_dtypes; ++j) {
    dipole_type& t = d.dtypes(j);
    if (textutil::rtrim(t.name(1)) != n1 || textutil::rtrim(t.name(2)) != n2 || t.aa_ind(1) != o1 ||
        t.aa_ind(2) != o2)
      continue;
    t.distance = dist, t.scale = sign;
    ori_readrdc::getmaxdip(j);
    said.push_back("RDC type modified: ");
    modified = true;
  }
  if (modified) return true;
  if (!ori_readrdc::newdipoletype(n1, n2, o1, o2, dist, sign)) return false;
  said.push_back("New RDC type created: ");
  return true;
}

}  // namespace

bool analysediptypestring(const std::string& text, std::string& name1, std::string& name2, int& off1,
                          int& off2, bool& found) {
  found = false;
  off1 = off2 = 0;
  std::vector<std::string> w = textio::split(textio::cut(text, 20), 4, 5);
  if (w.size() < 2) {
    errmsg("Illegal dipole type " + strq(textutil::rtrim(text)) + ".");
    return false;
  }
  name1 = w[0], name2 = w[1];
  if ((w.size() > 2 && !textio::readint(w[2], off1)) || (w.size() > 3 && !textio::readint(w[3], off2))) {
    errmsg("Illegal dipole type " + strq(textutil::rtrim(text)) + ".");
    return false;
  }
  const Telvadata& t = telvadata;
  for (int r = 1; r <= t.nr && !found; ++r) {
    int r1 = r + off1, r2 = r + off2;
    if (r1 < 1 || r1 > t.nr || r2 < 1 || r2 > t.nr) continue;
    found = iatom(name1, r1, 2) > 0 && iatom(name2, r2, 2) > 0;
  }
  return true;
}

void rdc_cmds(Words& par, int& count, int) {
  params(par, count, "action=select|count|set|tensor|fittensor|list|delete|make|distance=select **");
  if (haverr()) return;
  const std::string action = textio::cut(textutil::rtrim(getpar("action")), 10);
  setcmd("rdc " + action);
  if (action == "tensor") return tensor(par, count);
  if (action == "fittensor") return fittensor(par, count);
  if (action == "distance") return distance(par, count);
  params(par, count, "selection=*= **");
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 6, mask);
  if (haverr()) return;
  if (action == "set") return set(par, count, mask);
  if (action == "make") return make(par, count);
  params(par, count, " ");
  if (haverr()) return;
  if (action == "select" || action == "count") return select(mask, action == "select");
  if (action == "list") {
    // A list of nothing says so.
    if (nselected(mask) == 0) return putlin(2, "No residual dipolar coupling constants selected.");
    return list(mask);
  }
  if (action == "delete") return remove(mask);
}

}  // namespace ori_cmds
