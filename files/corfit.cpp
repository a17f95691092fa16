// The torsion angles of a structure read from coordinates, the placement of
// the chains that linkers join, and the choice between a flexible structure
// and a rigid one.
#include "files/corfit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/junction.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "files/textio.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/superpose.h"

namespace corfit {
namespace {

constexpr double kPresent = 1e8;

bool present(int a) {
  const Telvadata& t = telvadata;
  return std::fabs(t.coo(1, a)) < kPresent && std::fabs(t.coo(2, a)) < kPresent &&
         std::fabs(t.coo(3, a)) < kPresent;
}

// Residue as its name and number ("ORI 101"), with the chain letter a
// molecule from a structure file gives it.
std::string residue_text(int i) {
  const Telvadata& t = telvadata;
  std::string id = textio::rtrim(t.rid(i));
  return textutil::trim(t.rnam(i)) + " " + (id.empty() || id[0] == '-' ? std::to_string(t.ir(i)) : id);
}

}  // namespace

// Free angles that the coordinates need not define: every atom read off
// the angle's axis lies on one side of it, and the other side holds no
// heavy atom either, so its turn moves only hydrogens and dummy atoms that
// the file lacks (the PHI of a chain's first residue in a file without
// hydrogens, the turns of a frame the file does not hold). Flags by angle
// 1 .. ndfree.
std::vector<char> idle_angles() {
  const Telvadata& t = telvadata;
  const int nf = std::max(t.ndfree, 0);
  std::vector<int> below(size_t(nf) + 1, 0), heavy(size_t(nf) + 1, 0);
  int total = 0, heavies = 0;
  for (int a = 1; a <= t.na; ++a) {
    const int el = t.iael(a), u = t.iaunit(a);
    if (linker_element(el)) continue;
    const bool read = present(a);
    if (!read && !(chemical_element(el) && el > 1)) continue;
    (read ? total : heavies) += 1;
    if (u >= 1 && u <= nf) (read ? below : heavy)[size_t(u)] += 1;
  }
  // Units after their parents in generation order: sums up the tree, with
  // the number of units in each subtree.
  std::vector<int> size(size_t(nf) + 1, 1);
  for (int p = nf; p >= 1; --p) {
    int j = t.idgen(p), up = t.iprev(j);
    if (j >= 1 && j <= nf && up >= 1 && up <= nf)
      below[size_t(up)] += below[size_t(j)], heavy[size_t(up)] += heavy[size_t(j)],
          size[size_t(up)] += size[size_t(j)];
  }
  // Each unit's place in a depth-first order of the tree: a unit lies under
  // k exactly when its place falls in the span of k's subtree, one look-up
  // instead of a walk up the tree from every axis atom.
  std::vector<int> place(size_t(nf) + 1, -1), next(size_t(nf) + 1, 0);
  int roots = 0;
  for (int p = 1; p <= nf; ++p) {
    int j = t.idgen(p), up = t.iprev(j);
    if (j < 1 || j > nf || place[size_t(j)] >= 0) continue;
    int& from = up >= 1 && up <= nf && place[size_t(up)] >= 0 ? next[size_t(up)] : roots;
    place[size_t(j)] = from;
    from += size[size_t(j)];
    next[size_t(j)] = place[size_t(j)] + 1;
  }
  auto under = [&](int a, int k) {
    const int u = t.iaunit(a);
    if (u < 1 || u > nf) return false;
    if (place[size_t(u)] < 0 || place[size_t(k)] < 0) return u == k;
    return place[size_t(u)] >= place[size_t(k)] && place[size_t(u)] < place[size_t(k)] + size[size_t(k)];
  };
  std::vector<char> out(size_t(nf) + 1, 0);
  for (int k = 1; k <= nf; ++k) {
    int in = below[size_t(k)], outside = total - in;
    for (int m = 2; m <= 3; ++m) {
      int a = t.ida(m, k);
      if (a < 1 || a > t.na || !present(a) || linker_element(t.iael(a))) continue;
      (under(a, k) ? in : outside) -= 1;
    }
    const int lost_in = heavy[size_t(k)], lost_out = heavies - lost_in;
    out[size_t(k)] = (in <= 0 && lost_in == 0) || (outside <= 0 && lost_out == 0);
  }
  return out;
}

// Torsion angles from the coordinates; returns the number of free ones
// defined. The angles of a junction (flags by angle) are not measured: they
// start at 0, to be fitted. An idle angle the coordinates do not define
// keeps its value and counts as defined.
int torsions_from_coordinates(const std::vector<char>& junction, const std::vector<char>& idle) {
  Telvadata& t = telvadata;
  int defined = 0;
  for (int k = 1; k <= t.nd; ++k) {
    bool free = k <= t.ndfree;
    if (free && junction[size_t(k)]) {
      t.dval(k) = 0.0;
      continue;
    }
    double v = calang(k, 0);
    if (v > 2.0 * 3.141592653589793) {
      if (free && idle[size_t(k)] && std::isfinite(t.dval(k))) {
        ++defined;
      } else if (free) {
        t.dval(k) = 0.0;
      }
    } else if (free) {
      t.dval(k) = v;
      ++defined;
    } else if (std::fabs(v - t.dval(k)) > double(0.0001f)) {
      t.dval(k) = v;
    }
  }
  return defined;
}


// Why a structure is rigid for free angles that its coordinates do not
// define, and what makes it flexible: told in every look-up mode.
void tell_undefined(int n, const std::vector<char>& junction, const std::vector<char>& idle) {
  const Telvadata& t = telvadata;
  std::string names;
  int named = 0;
  for (int k = 1; k <= t.ndfree && named < 3; ++k) {
    if (junction[size_t(k)] || idle[size_t(k)] || calang(k, 0) <= 2.0 * 3.141592653589793) continue;
    names += (named > 0 ? ", " : "") + textutil::trim(t.dnam(k)) + " of " + residue_text(t.idr(k));
    ++named;
  }
  if (n > named) names += ", ...";
  wrnmsg(plural(n, "free angle") + " not defined (" + strp(names) +
         "): rigid structure; the coordinates of their atoms in the file make it flexible.");
}

// Fits the angles of the linkers between chains so that each chain lands
// where the file puts it; false, with the reason told, when a chain cannot:
// the structure is then rigid, as read.
bool place_chains(const std::vector<char>& junction) {
  bool all = true;
  for (const JunctionFit& f : fit_junctions(junction)) {
    if (f.placed) continue;
    all = false;
    const std::string head = "Rigid structure: the chain from " + strp(residue_text(f.after)) +
                             " cannot be placed where the file puts it: ";
    const std::string tail =
        "; more linker residues (LNK) before it in the sequence make it flexible"
        " (a read with new sizes the linkers to the file).";
    if (f.distance > f.reach - 0.5)
      wrnmsg(head + "it starts " + realf(f.distance, 0, 1) + " A from " + strp(residue_text(f.before)) +
             ", beyond the reach of the linker (" + realf(f.reach, 0, 1) + " A)" + tail);
    else
      wrnmsg(head + "the linker's turns leave it " + realf(f.miss, 0, 2) + " A off" + tail);
  }
  return all;
}

// The coordinates of slot 0, atom by atom.
std::vector<double> held_coordinates() {
  const Telvadata& t = telvadata;
  std::vector<double> read;
  read.reserve(size_t(3) * size_t(t.na + 1));
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) read.push_back(t.coo(c + 1, a));
  return read;
}

// RMSD after superposition of the generated coordinates on those read, over
// the atoms read (np of them); quiet: 0 for atoms that give no orientation,
// without the warning of a degenerate superposition.
double deviation_from_read(const std::vector<double>& read, int& np, bool quiet) {
  const Telvadata& t = telvadata;
  std::vector<double> x, y;
  for (int a = 1; a <= t.na; ++a) {
    const double* r = &read[size_t(3 * a)];
    if (!(std::fabs(r[0]) < kPresent && std::fabs(r[1]) < kPresent && std::fabs(r[2]) < kPresent))
      continue;
    for (int c = 0; c < 3; ++c) x.push_back(t.coo(c + 1, a)), y.push_back(r[c]);
  }
  np = int(x.size() / 3);
  if (np <= 3) return 0.0;
  if (!quiet) return rmsd(x.data(), y.data(), np, 0, nullptr, 0);
  double r[9];
  double tr[3];
  if (!fitmotion(x.data(), y.data(), int(x.size() / 3), r, tr)) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < np; ++k)
    for (int i = 0; i < 3; ++i) {
      const double* p = &x[size_t(3 * k)];
      const double d = r[size_t(3 * i)] * p[0] + r[size_t(3 * i + 1)] * p[1] + r[size_t(3 * i + 2)] * p[2] +
                       tr[size_t(i)] - y[size_t(3 * k + i)];
      sum += d * d;
    }
  return std::sqrt(sum / np);
}



// Keeps the generated coordinates when they match the coordinates as read
// within the tolerance after superposition; otherwise the structure is rigid.
void decide_flexible(int format) {
  Telvadata& t = telvadata;
  const std::vector<double> read = held_coordinates();
  t.i0styp = 1;
  gener();
  int np = 0;
  const double dev = deviation_from_read(read, np);
  double tol = double(0.003f) * std::sqrt(double(t.nr)) * (format == 2 ? 10.0 : 1.0);
  if (np <= 3) {
    wrnmsg("Too few atoms. Assuming a rigid structure.");
    t.i0styp = 2;
  } else if (dev > tol) {
    t.i0styp = 2;
    putlin(1, "Rigid structure: rebuilt from its torsion angles it would lie " + realf(dev, 0, 3) +
                  " A RMSD from the file (more than " + realf(tol, 0, 3) +
                  " A); the option flexible rebuilds it all the same.");
  } else {
    return;
  }
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = read[size_t(3 * a + c)];
  gener();
}

}  // namespace corfit
