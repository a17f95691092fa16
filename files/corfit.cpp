// The torsion angles of a structure read from coordinates, the placement of
// the chains that linkers join, and the choice between a flexible structure
// and a rigid one.
#include "files/corfit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/corfollow.h"
#include "files/junction.h"
#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "files/textio.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/placement.h"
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
  // Units after their parents in generation order: sums up the tree.
  for (int p = nf; p >= 1; --p) {
    int j = t.idgen(p), up = t.iprev(j);
    if (j >= 1 && j <= nf && up >= 1 && up <= nf)
      below[size_t(up)] += below[size_t(j)], heavy[size_t(up)] += heavy[size_t(j)];
  }
  const TreeSpans spans;
  auto under = [&](int a, int k) { return spans.under(t.iaunit(a), k); };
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
int torsions_from_coordinates(const std::vector<char>& junction, const std::vector<char>& idle,
                              std::vector<char>& known) {
  Telvadata& t = telvadata;
  int defined = 0;
  known.assign(size_t(std::max(t.ndfree, 0)) + 1, 0);
  for (int k = 1; k <= t.nd; ++k) {
    bool free = k <= t.ndfree;
    if (free && junction[size_t(k)]) {
      t.dval(k) = 0.0;
      continue;
    }
    double v = calang(k, 0);
    if (v > 2.0 * 3.141592653589793) {
      if (free && idle[size_t(k)] && std::isfinite(t.dval(k))) {
        ++defined, known[size_t(k)] = 1;
      } else if (free) {
        t.dval(k) = 0.0;
      }
    } else if (free) {
      t.dval(k) = v;
      ++defined, known[size_t(k)] = 1;
    } else if (std::fabs(v - t.dval(k)) > double(0.0001f)) {
      t.dval(k) = v;
    }
  }
  return defined;
}


// Free angles that the coordinates do not define. Without the option
// flexible the structure is rigid, and the warning says what makes it
// flexible; with it, such angles take the values they have in the residue
// library's coordinates, named in the warning. Told in every look-up mode.
void undefined_angles(int n, const std::vector<char>& junction, const std::vector<char>& known, bool flexible) {
  Telvadata& t = telvadata;
  std::vector<std::string> names;
  for (int k = 1; k <= t.ndfree; ++k) {
    if (junction[size_t(k)] || known[size_t(k)]) continue;
    if (flexible) t.dval(k) = t.dval0(k);
    names.push_back(textutil::trim(t.dnam(k)) + " of " + residue_text(t.idr(k)));
  }
  if (!flexible) {
    std::string list;
    for (size_t k = 0; k < names.size() && k < 3; ++k) list += (k > 0 ? ", " : "") + names[k];
    if (n > 3) list += ", ...";
    wrnmsg(plural(n, "free angle") + " not defined (" + strp(list) +
           "): rigid structure; the option flexible takes the residue library's " +
           (n == 1 ? "value for it." : "values for them."));
    return;
  }
  // Every one named, a long list in further warnings, so that none is cut.
  constexpr size_t kPerLine = 8;
  for (size_t k = 0; k < names.size(); k += kPerLine) {
    std::string list;
    for (size_t j = k; j < std::min(names.size(), k + kPerLine); ++j) list += (j > k ? ", " : "") + names[j];
    if (k == 0)
      wrnmsg(plural(n, "free angle") + " not defined, the residue library's " + (n == 1 ? "value" : "values") +
             " taken (the atoms " + (n == 1 ? "it turns" : "they turn") + " placed by the library's geometry): " +
             strp(list) + ".");
    else
      wrnmsg("Free angles that take the library's values (continued): " + strp(list) + ".");
  }
}

// Free angles whose defining atoms the file lacks (an atom of a linker, or
// of a residue the file does not hold) that it measures all the same. Where
// such an atom has a stand-in on the same side of the axis, rigid with it,
// that the file holds (the O of a chain's last residue for its psi, the H
// of the first residue after a linker for its phi, the HB atoms of a side
// chain cut at CB for its chi1), the angle is measured with the stand-in,
// less the offset that the library's geometry fixes between the two. The offset and the rigidity are both
// found by generating the molecule with two sets of angles: a stand-in
// whose offset differs between them is none. Expects the unit frames built
// (gencor) and slot 0 to hold the coordinates as read, which it keeps.
int measure_by_standins(std::vector<char>& junction, std::vector<char>& known) {
  Telvadata& t = telvadata;
  const int nf = t.ndfree;
  std::vector<int> open;
  for (int k = 1; k <= nf; ++k)
    if (junction[size_t(k)] || !known[size_t(k)]) open.push_back(k);
  if (open.empty()) return 0;
  const std::vector<double> read = held_coordinates();
  auto in_file = [&](int a) { return a >= 1 && a <= t.na && chemical_element(t.iael(a)) && hascoo(&read[size_t(3 * a)]); };
  auto read_at = [&](int a) { return &read[size_t(3 * a)]; };
  // Two generated structures with angles well apart from each other.
  std::vector<double> saved;
  for (int k = -6; k <= nf; ++k) saved.push_back(t.dval(k));
  const int styp = t.i0styp;
  t.i0styp = 1;
  std::vector<std::vector<double>> gen(2);
  std::vector<std::vector<double>> set(2, std::vector<double>(size_t(nf) + 1, 0.0));
  for (int s = 0; s < 2; ++s) {
    for (int k = 1; k <= nf; ++k) t.dval(k) = set[size_t(s)][size_t(k)] = std::remainder(0.7 + 1.3 * s + 0.37 * k, 6.283185307179586);
    gener();
    gen[size_t(s)] = held_coordinates();
  }
  for (int k = -6; k <= nf; ++k) t.dval(k) = saved[size_t(k + 6)];
  t.i0styp = styp;
  for (int a = 0; a <= t.na; ++a)
    for (int c = 0; c < 3; ++c) t.coo(c + 1, a) = read[size_t(3 * a + c)];
  int measured = 0;
  for (int k : open) {
    const int a2 = t.ida(2, k), a3 = t.ida(3, k);
    if (!in_file(a2) || !in_file(a3)) continue;
    // The file's atoms of the axis's residues, heavy atoms first.
    std::vector<int> pool;
    for (int heavy = 1; heavy >= 0; --heavy)
      for (int a = 1; a <= t.na; ++a)
        if ((t.iar(a) == t.iar(a2) || t.iar(a) == t.iar(a3)) && a != a2 && a != a3 && in_file(a) &&
            (t.iael(a) > 1) == bool(heavy))
          pool.push_back(a);
    const int a1 = t.ida(1, k), a4 = t.ida(4, k);
    const std::vector<int> firsts = in_file(a1) ? std::vector<int>{a1} : pool;
    const std::vector<int> lasts = in_file(a4) ? std::vector<int>{a4} : pool;
    bool done = false;
    for (size_t i = 0; i < firsts.size() && !done; ++i)
      for (size_t j = 0; j < lasts.size() && !done; ++j) {
        const int b = firsts[i], c = lasts[j];
        if (b == c) continue;
        double off[2];
        bool ok = true;
        for (int s = 0; s < 2 && ok; ++s) {
          const std::vector<double>& x = gen[size_t(s)];
          const vec3::V p2 = {x[size_t(3 * a2)], x[size_t(3 * a2 + 1)], x[size_t(3 * a2 + 2)]};
          const vec3::V e = vec3::sub({x[size_t(3 * a3)], x[size_t(3 * a3 + 1)], x[size_t(3 * a3 + 2)]}, p2);
          // Off the axis, so that the torsion angle is defined.
          for (int m : {b, c}) {
            const vec3::V v = vec3::sub({x[size_t(3 * m)], x[size_t(3 * m + 1)], x[size_t(3 * m + 2)]}, p2);
            const vec3::V w = vec3::cross(v, e);
            ok = ok && vec3::dot(w, w) > 0.01 * vec3::dot(e, e);
          }
          off[s] = tor(&x[size_t(3 * b)], &x[size_t(3 * a2)], &x[size_t(3 * a3)], &x[size_t(3 * c)]) -
                   set[size_t(s)][size_t(k)];
        }
        if (!ok || std::fabs(std::remainder(off[0] - off[1], 6.283185307179586)) > 1e-6) continue;
        t.dval(k) = std::remainder(tor(read_at(b), read_at(a2), read_at(a3), read_at(c)) - off[0], 6.283185307179586);
        junction[size_t(k)] = 0, known[size_t(k)] = 1;
        ++measured;
        done = true;
      }
  }
  return measured;
}

// Fits the angles of the linkers between chains so that each chain lands
// where the file puts it; false, with the reason told, when a chain cannot:
// the structure is then rigid, as read, unless the option flexible asks for
// it flexible all the same, the chain as near its place as the linker gets.
bool place_chains(const std::vector<char>& junction, bool flexible) {
  bool all = true;
  for (const JunctionFit& f : fit_junctions(junction)) {
    if (f.placed) continue;
    all = false;
    const std::string head = (flexible ? "Flexible structure, " + realf(f.miss, 0, 2) + " A off the file: the chain from "
                                       : std::string("Rigid structure: the chain from ")) +
                             strp(residue_text(f.after)) + " cannot be placed where the file puts it: ";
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

bool beyond_reach(const std::vector<double>& read, const std::vector<char>& placing) {
  Telvadata& t = telvadata;
  const int nf = t.ndfree;
  // Far enough beyond the bound that no fit of the chains places them.
  constexpr double kMargin = 5.0;
  auto in_file = [&](int a) {
    return a >= 1 && a <= t.na && chemical_element(t.iael(a)) && t.iael(a) > 1 && hascoo(&read[size_t(3 * a)]);
  };
  auto origin = [&](int u) { return vec3::V{t.g1(4, u), t.g2(4, u), t.g3(4, u)}; };
  auto file = [&](int a) { return vec3::V{read[size_t(3 * a)], read[size_t(3 * a + 1)], read[size_t(3 * a + 2)]}; };
  const int styp = t.i0styp;
  t.i0styp = 1;
  gener();
  t.i0styp = styp;
  // The file's atoms of each unit above a path of placing angles.
  std::vector<std::vector<int>> above(size_t(nf) + 1);
  for (int a = 1; a <= t.na; ++a) {
    const int u = t.iaunit(a);
    if (in_file(a) && u >= 1 && u <= nf && !placing[size_t(u)]) above[size_t(u)].push_back(a);
  }
  bool beyond = false;
  for (int a = 1; a <= t.na && !beyond; ++a) {
    const int u = t.iaunit(a);
    if (!in_file(a) || u < 1 || u > nf) continue;
    const int up = t.iprev(u);
    if (up < 1 || up > nf || !placing[size_t(up)]) continue;
    // Up the placing angles to the unit above them.
    double sum = vec3::dist(vec3::at(a), origin(u));
    int v = u;
    for (int hops = 0; hops <= nf; ++hops) {
      const int p = t.iprev(v);
      if (p < 1 || p > nf) break;
      if (!placing[size_t(p)]) {
        for (int b : above[size_t(p)])
          if (vec3::dist(file(a), file(b)) > sum + vec3::dist(origin(v), vec3::at(b)) + kMargin) beyond = true;
        break;
      }
      sum += vec3::dist(origin(v), origin(p));
      v = p;
    }
  }
  return beyond;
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



double tolerance(int format) { return double(0.003f) * std::sqrt(double(telvadata.nr)) * (format == 2 ? 10.0 : 1.0); }

bool decide_flexible(const std::vector<double>& read, int format) {
  int np = 0;
  // Quiet: a file whose atoms lie in a plane is taken or not all the same.
  const double dev = deviation_from_read(read, np, true);
  const double tol = tolerance(format);
  if (np <= 3) {
    wrnmsg("Too few atoms. Assuming a rigid structure.");
  } else if (dev > tol) {
    putlin(1, "Rigid structure: rebuilt from its torsion angles it would lie " + realf(dev, 0, 3) +
                  " A RMSD from the file (more than " + realf(tol, 0, 3) +
                  " A); the option flexible rebuilds it all the same.");
  } else {
    return true;
  }
  return false;
}

namespace {

// Names of residues, the first eight of them.
std::string residue_names(const std::vector<int>& res) {
  constexpr size_t kNamed = 8;
  std::string names;
  for (size_t k = 0; k < res.size() && k < kNamed; ++k) names += (k > 0 ? ", " : "") + residue_text(res[k]);
  if (res.size() > kNamed) names += ", ...";
  return names;
}

}  // namespace

void tell_rebuilt(const std::vector<double>& read, int structure, bool& hydrogens_told) {
  const Telvadata& t = telvadata;
  // A flexible structure is rebuilt with the library's geometry: a file of
  // another geometry lands off its own coordinates, and the read says so.
  constexpr double kTold = 0.3;
  // A heavy atom this far from the file's marks a residue that the
  // library's fixed bond lengths and angles cannot follow; a hydrogen this
  // far, one of a group that no angle of the library turns (a methyl, NH3
  // or OH group keeps the library's rotamer) or a pair of protons the file
  // names the other way round.
  constexpr double kFar = 1.0;
  // The RMSD over heavy atoms only.
  double sum = 0.0;
  int n = 0, nh = 0;
  std::vector<int> far, farh;
  for (int a = 1; a <= t.na; ++a) {
    const double* r = &read[size_t(3 * a)];
    if (!chemical_element(t.iael(a)) || !hascoo(r)) continue;
    const double d = vec3::dist(vec3::at(a), {r[0], r[1], r[2]});
    if (t.iael(a) <= 1) {
      if (d > kFar && (++nh, farh.empty() || farh.back() != t.iar(a))) farh.push_back(t.iar(a));
      continue;
    }
    sum += d * d, ++n;
    if (d > kFar && (far.empty() || far.back() != t.iar(a))) far.push_back(t.iar(a));
  }
  const double dev = n > 0 ? std::sqrt(sum / n) : 0.0;
  // Made only where it is printed: its figure takes a print argument.
  const auto head = [dev] {
    return "Flexible structure rebuilt from its torsion angles: " + realf(dev, 0, 2) + " A RMSD from the file's heavy atoms";
  };
  if (far.empty()) {
    if (dev > kTold) putlin(1, head() + " (the option rigid keeps them).");
  } else {
    putlin(1, head() + "; the library's geometry leaves atoms of " + plural(int(far.size()), "residue") +
                  " more than 1 A from the file's (" + strp(residue_names(far)) +
                  "): the option rigid keeps every atom as read.");
  }
  if (farh.empty() || hydrogens_told) return;
  hydrogens_told = true;
  putlin(1, plural(nh, "hydrogen") + " of " + plural(int(farh.size()), "residue") + " (" +
                strp(residue_names(farh)) + ") lie more than 1 A from the file's" +
                (structure > 1 ? " in its structure " + intp(structure) : std::string()) + ": no angle of the library turns a methyl, NH3 or OH group, and a "
                "file may name two protons of a group the other way round; the option rigid keeps every atom as "
                "read.");
}

}  // namespace corfit
