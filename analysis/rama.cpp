// Ramachandran statistics of the selected structures: classification of
// the backbone angles of standard residues into four regions, outliers and
// the percentage of conformations in each region.
#include "analysis/rama.h"

#include <cmath>
#include <string>

#include "analysis/hbonds.h"
#include "mervol/messages.h"
#include "model/needs.h"
#include "model/telvadata.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = 57.29577951308232;
constexpr int kMarks = 36;  // structures that get a mark

// Region map: one row per psi row (row 1 at psi 170..180), one letter per phi
// bin from -180 upwards. F most favoured, A additionally allowed, G generously
// allowed, D disallowed.
const char* const kRegions[36] = {
    "AFFFFFFFFFFAAAGGDDDDDGGGGGDDDDDGGGGA",  // psi 170..180
    "AFFFFFFFFFFFAAAGGDDDDDDDDDDDDDDGGGAA",  // psi 160..170
    "AFFFFFFFFFFFAAAGGGGDDDDDDDDDDDDGGAAA",  // psi 150..160
    "AAFFFFFFFFFFFAAAAGGDDDDDDDDDDDDGGGAA",  // psi 140..150
    "AAFFFFFFFFFFFFAAGGGDDDDDDDDDDDDGGGGA",  // psi 130..140
    "AAFFFFFFFFFFFAAAGGGDDDDDDDDDDDDDGGGA",  // psi 120..130
    "AAAFFFFFFFFFAAAAGGGDDDGGGGGGDDDDDGGA",  // psi 110..120
    "AAAAFFFFFFFAAAAAAGGGGGGGGGGGDDDDDGGA",  // psi 100..110
    "AAAAAFAAFAAAAAAAAGGGGGGGAAGGDDDDDGGA",  // psi 90..100
    "AAAAAAAAAAAAAAGGGGGGGAAAAGGGDDDDDGGG",  // psi 80..90
    "AAAAAAAAAAAAGGGGGGGGGAAAAGGGDDDDDGGG",  // psi 70..80
    "GAAAAAAAAAAAAGGDDDDGGGAAAGGGGDDDDGGG",  // psi 60..70
    "GGAAAAAAAAAAAGGDDDDGGAAAAAAGGDDDDGGG",  // psi 50..60
    "GGAAAAAAAAAAGGGDDDDGGAAFAAGGGDDDDGGG",  // psi 40..50
    "GAAAAAAAAAAAGGGDDDDGGGAFFAGGGDDDDGGG",  // psi 30..40
    "GAAAAAAFAAAAAGGGDDDGGGAAAAAGGDDDDGGG",  // psi 20..30
    "GAAAAAFFFFAAAGGGGDDDGGGAAAGGGDDDDGGG",  // psi 10..20
    "GAAAAAFFFFFAAAGGGDDDGGGGAAAGGDDDDGGG",  // psi 0..10
    "GAAAAFFFFFFFAAAGGGDDGGGAGAAGGDDDDGGG",  // psi -10..0
    "GAAAAAFFFFFFFAAGGGGDGGGGGGGGGDDDDGGG",  // psi -20..-10
    "GGAAAAFFFFFFFFAAGGGDGGGGGGGGGDDDDGGG",  // psi -30..-20
    "GGAAAAAFFFFFFFAAAGGGDDDDDDDDDDDDDGGG",  // psi -40..-30
    "GGGAAAAAFFFFFFFAAGGGDDDDDDDDDDDDDGGG",  // psi -50..-40
    "GAAAAAAAAFFFFFFAAAGGGDDDDDDDDDDDDGGG",  // psi -60..-50
    "AAGAAAAAAAAFFFFAAAGGGDDDDDDDDDDDDGGG",  // psi -70..-60
    "GGGAAAAAAAAAAAAAAAAGGDDDDDDDDDDDDGGG",  // psi -80..-70
    "GGGGGAAAAAAAAAAAAAGGGDDDDDDDDDDDDGGG",  // psi -90..-80
    "DGGGGAAAAAAAAAAGGGGGGDDDDDDDDDDDDDDD",  // psi -100..-90
    "DDDGGGGGGGGAGGGGGGGGDDDDDDDDDDDDDDDD",  // psi -110..-100
    "DDDGGGGAAGGGGGGGGDDDDDDDDDDDDDDDDDDD",  // psi -120..-110
    "GGGGGAAGGGGGGGDDDDDDDGGGGGDDDDDDDDDD",  // psi -130..-120
    "GGGGGGAAAAGGGGDDDDDDDGGGGGDDDDDDDDDD",  // psi -140..-130
    "GAAAGAAAAAGGGGGDDDDDDGGAGGGDDDDDDDDD",  // psi -150..-140
    "GAAAAAAAAAAGGGGDDDDDDGGAGGGDDDDDDGGG",  // psi -160..-150
    "GAAAAAAAAAAAAGGDDDDDDGGAAGGDDDDDDGGG",  // psi -170..-160
    "AAAAAAAAAAAAAGGDDDDDDGGGGGGDDDDDDGGA",  // psi -180..-170
};

int clamp36(int v) { return v < 1 ? 1 : v > 36 ? 36 : v; }

bool named(int k, const char* name) { return telvadata.dnam(k) == name; }

bool flagged(const LArr& mask, int k) {
  return mask.allocated() && k >= mask.lbound() && k <= mask.ubound() && mask(k);
}

// Counts of the bonded atoms of a by element: hydrogen, carbon, nitrogen.
void bonded(int a, int& nh, int& nc, int& nn) {
  const Telvadata& t = telvadata;
  nh = nc = nn = 0;
  for (int j = 1; j <= t.nbond(a); ++j) {
    int e = t.iael(t.ibond(j, a));
    nh += e == 1, nc += e == 6, nn += e == 7;
  }
}

bool has_psi(int r) {
  const Telvadata& t = telvadata;
  for (int p = t.ifird(r); p < t.ifird(r + 1); ++p)
    if (named(t.idord(p), "PSI")) return true;
  return false;
}

// Sum of the element numbers of the atoms of residues r and r+1 in the rigid
// unit of angle u.
int unit_elements(int r, int u) {
  const Telvadata& t = telvadata;
  int sum = 0;
  for (int a = t.ifira(r); a < t.ifira(r + 2); ++a)
    if (t.iaunit(a) == u) sum += t.iael(a);
  return sum;
}

// True when the defining atoms from..to of angle k are atoms of the molecule.
bool defined(int k, int from, int to) {
  const Telvadata& t = telvadata;
  for (int j = from; j <= to; ++j)
    if (t.ida(j, k) < 1 || t.ida(j, k) > t.na) return false;
  return true;
}

// The angle preceding k in the tree; 0 for an angle outside the tree.
int previous(int k) {
  const Telvadata& t = telvadata;
  return k <= t.ndfree && t.iprev.allocated() ? t.iprev(k) : 0;
}

// PHI and PSI of residue r when the residue is a standard one that is
// classified (both flagged in mask); false otherwise.
bool classified(int r, const LArr& mask, int& phi, int& psi) {
  const Telvadata& t = telvadata;
  phi = psi = 0;
  int nomch = 0;
  for (int p = t.ifird(r); p < t.ifird(r + 1); ++p) {
    int k = t.idord(p);
    if (named(k, "PHI") && flagged(mask, k)) phi = k;
    if (named(k, "PSI") && flagged(mask, k)) psi = k;
    if (named(k, "OMEGA") || named(k, "CHI1")) ++nomch;
  }
  if (phi == 0 || psi == 0 || nomch != 2) return false;
  int p = previous(phi);
  // An angle at the start of the chain has "no atom" (0) among its defining
  // atoms: it belongs to no standard residue.
  if (p <= 0 || !defined(p, 1, 4) || !defined(phi, 2, 3) || !defined(psi, 2, 3)) return false;
  int sum = 0;
  for (int j = 1; j <= 4; ++j) sum += t.iael(t.ida(j, p));
  if (sum != 26 || !has_psi(r - 1)) return false;
  int units = unit_elements(r, psi);
  if (units <= 21 || units >= 100) return false;
  int ca = t.ida(3, phi), nh, nc, nn;
  if (t.iael(ca) != 6) return false;
  bonded(ca, nh, nc, nn);
  if (nh != 1 || nc != 2 || nn != 1 || t.ida(2, psi) != ca) return false;
  if (t.lda(phi) <= t.na || t.lda(psi) <= t.na) return false;
  return t.iael(t.ida(2, phi)) == 7 && t.iael(t.ida(3, psi)) == 6;
}

}  // namespace

double ramanorm(double x) {
  x = std::fmod(x, 2.0 * kPi);
  if (x <= -kPi) x += 2.0 * kPi;
  if (x > kPi) x -= 2.0 * kPi;
  return x;
}

void ramabin(double phi, double psi, int& bin, int& row) {
  bin = clamp36(int((phi + kPi) * kDeg / 10.0) + 1);
  row = clamp36(36 - int((psi + kPi) * kDeg / 10.0));
}

int ramaclass(int bin, int row) {
  switch (kRegions[row - 1][bin - 1]) {
    case 'F': return 3;
    case 'A': return 2;
    case 'G': return 1;
    default: return 0;
  }
}

bool ramares(int r, const LArr& mask) {
  int phi, psi;
  return r >= 2 && r <= telvadata.nr - 1 && classified(r, mask, phi, psi);
}

void rama(const LArr& mask) {
  const Telvadata& t = telvadata;
  if (t.nsstr < 1) {
    errmsg(nostructures());
    return;
  }
  putlin(2, "Ramachandran plot outliers:");
  putlin(2, strp(markheader(std::string(14, ' ') + "#", t.nsstr, 1)));
  int iclass[4] = {0, 0, 0, 0};
  for (int r = 2; r <= t.nr - 1; ++r) {
    int phi, psi;
    if (!classified(r, mask, phi, psi)) continue;
    std::string marks;
    int outliers = 0;
    for (int j = 1; j <= t.nsstr; ++j) {
      const int s = t.isstr(j);
      int bin, row;
      ramabin(ramanorm(t.dval(s * t.nd + phi)), ramanorm(t.dval(s * t.nd + psi)), bin, row);
      const int c = ramaclass(bin, row);
      ++iclass[c];
      outliers += c <= 1;
      if (j <= kMarks && c <= 2) {
        marks.resize(size_t(j), ' ');
        marks[size_t(j) - 1] = "*+."[c];
      }
    }
    if (outliers > 0)
      putlin(2, strn(t.rnam(r), -5) + intn(t.ir(r), 4) + intn(outliers, 6) + "  " + strp(marks));
  }
  int total = iclass[0] + iclass[1] + iclass[2] + iclass[3];
  if (total < 2) total = 1;
  const float factor = 100.0f / float(total);
  auto pct = [&](int c) { return realf(double(float(iclass[c]) * factor), 6, 1); };
  putlin(2, "Residues in most favored regions        :" + pct(3) + " %%");
  putlin(2, "Residues in additionally allowed regions:" + pct(2) + " %% (symbol: .)");
  putlin(2, "Residues in generously allowed regions  :" + pct(1) + " %% (symbol: +)");
  putlin(2, "Residues in disallowed regions          :" + pct(0) + " %% (symbol: *)");
}
