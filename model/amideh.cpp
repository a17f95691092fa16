// Backbone amide hydrogens placed from the heavy atoms.
#include "model/amideh.h"

#include "mervol/messages.h"

namespace amideh {

namespace {

// Structure slots follow one another in blocks of na atoms, so atom a of slot s is column a +
// na*s.
vec3::V column(int a, int s) {
  const double* x = &telvadata.coo(1, a + telvadata.na * s);
  return {x[0], x[1], x[2]};
}

}  // namespace

// Walks the bonds from H to N to C to O, testing elements by atomic number. All three outputs are
// 0 when it fails.
bool backbone(int h, int& n, int& c, int& o) {
  const Telvadata& t = telvadata;
  n = c = o = 0;
  if (h < 1 || h > t.na || t.iael(h) != 1 || t.nbond(h) < 1) return false;
  const int x = t.ibond(1, h);
  if (x < 1 || t.iael(x) != 7) return false;
  for (int k = 1; k <= t.nbond(x) && c == 0; ++k) {
    const int y = t.ibond(k, x);
    // Requiring a carbon of another residue rules out side-chain amides, whose carbonyl belongs to
    // the nitrogen's own residue.
    if (y < 1 || t.iael(y) != 6 || t.iar(y) == t.iar(x)) continue;
    for (int m = 1; m <= t.nbond(y); ++m) {
      const int z = t.ibond(m, y);
      if (z >= 1 && t.iael(z) == 8) {
        c = y, o = z;
        break;
      }
    }
  }
  if (c == 0) return false;
  n = x;
  return true;
}

bool position(int h, int s, vec3::V& out, bool* placed) {
  if (placed) *placed = false;
  if (hascoo(h, s)) {
    out = column(h, s);
    return true;
  }
  int n = 0, c = 0, o = 0;
  if (!backbone(h, n, c, o) || !hascoo(n, s) || !hascoo(c, s) || !hascoo(o, s)) return false;
  const vec3::V co = vec3::sub(column(c, s), column(o, s));
  const double len = std::sqrt(vec3::dot(co, co));
  // Written this way, the test refuses a NaN length as well as coinciding C and O atoms.
  if (!(len > 0.0)) return false;
  // With C at the origin and O at (0, 0, 1.2), the hydrogen goes to N + (0, 0, -1).
  out = vec3::add(column(n, s), vec3::scale(kBond / len, co));
  if (placed) *placed = true;
  return true;
}

// Counts each hydrogen once over all selected structures: a single structure where it cannot be
// placed makes it count as left out.
void tell_missing(const std::vector<int>& hyd, const std::string& kind) {
  const Telvadata& t = telvadata;
  int placed = 0, left = 0;
  for (int h : hyd) {
    bool lacks = false, put = true;
    for (int j = 1; j <= t.nsstr; ++j) {
      if (hascoo(&t.coo(1, h + t.na * t.isstr(j)))) continue;
      vec3::V p;
      lacks = true;
      put = put && position(h, t.isstr(j), p);
    }
    if (lacks) ++(put ? placed : left);
  }
  if (placed > 0)
    putlin(2, plural(placed, "amide hydrogen") + " placed from the backbone in the structures that lack them, 1 A from N "
              "opposite the carbonyl oxygen of the residue before (as DSSP places them).");
  if (left > 0)
    wrnmsg(plural(left, kind) + " without coordinates left out (side chains and chain ends): a "
           "flexible read places them from the library geometry.");
}

}  // namespace amideh
