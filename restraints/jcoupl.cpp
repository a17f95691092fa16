// The couplings command: selection, editing and deletion of scalar-coupling
// restraints, restraints for vicinal pairs, and Karplus-curve parsing.
#include "restraints/jcoupl.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "files/couplrestr.h"
#include "files/textio.h"
#include "mervol/expr_array.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/needs.h"
#include "model/geometry.h"
#include "model/lookup.h"
#include "model/quantities.h"
#include "model/selection.h"
#include "model/telvadata.h"

using textutil::rtrim;

// Edits the scalar-coupling restraints in telvadata and turns the text of a Karplus curve into
// three coefficients. jcoupl reads the action first and sends make off at once, because make takes
// two atom selections of its own; the other actions share one mask over the existing restraints.
// Restraints are numbered from 1 to ncco across parallel arrays, which have to stay in step when
// lines are added or deleted. Both set and make pass a curve to karpar and test haverr before they
// store its coefficients.
void karpar(const std::string& text, double abc[3]) {
  const size_t open = text.find("cos(");
  const size_t close = open == std::string::npos ? open : text.find(')', open + 4);
  // The closing parenthesis must lie beyond open + 4, so an empty cos() is refused like a text
  // without cos( or without a closing parenthesis.
  bool ok = close != std::string::npos && close > open + 4;
  if (ok) {
    const std::string name = text.substr(open + 4, close - open - 4);
    double t[5], j[5];
    // The angles are 0, 45, 90, 135 and 180 degrees in radians. j starts as a copy of t because
    // funcr takes the angles from this array and leaves the curve values in it.
    for (int i = 0; i < 5; ++i) t[i] = j[i] = i * std::numbers::pi / 4.0;
    int flag = 0;
    funcr(text, name, j, 5, flag);
    ok = flag == 0;
    if (ok) {
      // The cosine is 0 at 90 degrees, which isolates A, and 1 and -1 at the two ends, which
      // separates B from C. For 6.4 cos^2 - 1.4 cos + 1.9 the three values are 6.9, 1.9 and 9.7,
      // giving A = 1.9, B = -1.4 and C = 8.3 - 1.9 = 6.4.
      abc[0] = j[2];
      abc[1] = (j[0] - j[4]) / 2.0;
      abc[2] = (j[0] + j[4]) / 2.0 - j[2];
      // Three of the five points fit by construction; 45 and 135 degrees are the real test and
      // turn away, for example, a cos^3 term. abc is already filled when this fails, so a caller
      // must look at haverr before using it.
      for (int i = 0; i < 5 && ok; ++i) {
        const double c = std::cos(t[i]);
        ok = std::fabs(abc[0] + abc[1] * c + abc[2] * c * c - j[i]) < double(0.0001f);
      }
    }
  }
  if (!ok) errmsg("Illegal Karplus curve " + strq(text) + ".");
}

namespace {

int nselected(const DArr<bool>& mask, int n) {
  int k = 0;
  for (int i = 1; i <= n; ++i) k += mask(i);
  return k;
}

void select(const DArr<bool>& mask, bool store) {
  Telvadata& d = telvadata;
  // The action count gives the same report with store false and leaves ccosel as it was.
  if (store)
    for (int i = 1; i <= d.ncco; ++i) d.ccosel(i) = mask(i);
  if (inflev() > 3)
    for (int i = 1; i <= d.ncco; ++i)
      if (mask(i))
        putlin(2, adescr(d.iccoa(1, i)) + " - " + adescr(d.iccoa(2, i)) +
                      textio::fmtf(d.cco(i), 7, 2) + " +/- " + textio::fmtf(d.tolcco(i), 7, 2));
  putlin(2, intp(nselected(mask, d.ncco)) + " of " + plural(d.ncco, "coupling constant") +
                " selected.");
}

void set(Words& par, int& count, const DArr<bool>& mask) {
  params(par, count, "value=*= tolerance=*= weight=*= karpluscurve=*= ");
  if (haverr()) return;
  Telvadata& d = telvadata;
  const int n = nselected(mask, d.ncco);
  // An empty selection ends with a message, not an error, and before any expression is evaluated.
  if (n == 0) {
    putlin(2, "No coupling constants selected.");
    return;
  }
  std::vector<bool> sel(size_t(d.ncco));
  // funcrm takes its selection counted from 0, while the mask counts from 1.
  for (int i = 1; i <= d.ncco; ++i) sel[size_t(i - 1)] = mask(i);
  struct Field {
    const char* name;
    double* a;
    const char* label;
    quantity::Id range;
  };
  const Field fields[3] = {{"value", d.cco.data(), "Value of ", quantity::kValue},
                           {"tolerance", d.tolcco.data(), "Tolerance of ", quantity::kTolerance},
                           {"weight", d.weicco.data(), "Weight of ", quantity::kWeight}};
  // Every expression and the curve are evaluated into copies first: one that
  // fails leaves all values as they were.
  std::vector<double> copies[3];
  for (int k = 0; k < 3; ++k) {
    const Field& f = fields[k];
    const std::string expr = rtrim(getpar(f.name));
    if (expr.empty()) continue;
    copies[k].assign(f.a, f.a + d.ncco);
    int flag = 0;
    funcrm(expr, f.name, copies[k].data(), sel, d.ncco, flag);
    if (flag != 0) {
      errmsg("Illegal function " + strq(expr) + ".");
      return;
    }
    // Range checks cover the selected restraints, and one bad value abandons the whole command
    // while the results are still in copies.
    for (int i = 1; i <= d.ncco; ++i)
      if (mask(i) && !quantity::check(f.range, copies[k][size_t(i - 1)])) return;
  }
  const std::string curve = rtrim(getpar("karpluscurve"));
  double abc[3] = {0, 0, 0};
  if (!curve.empty()) {
    karpar(curve, abc);
    if (haverr()) return;
  }
  for (int k = 0; k < 3; ++k) {
    // An empty copy means the parameter was not given; ncco is at least 1 here, so a given one
    // always has entries.
    if (copies[k].empty()) continue;
    std::copy(copies[k].begin(), copies[k].end(), fields[k].a);
    putlin(2, std::string(fields[k].label) + plural(n, "coupling constant") + " set.");
  }
  if (curve.empty()) return;
  for (int i = 1; i <= d.ncco; ++i)
    if (mask(i))
      for (int q = 0; q < 3; ++q) d.ckar(q + 1, i) = abc[q];
  putlin(2, "Karplus curve of " + plural(n, "coupling constant") + " set.");
}

void remove(const DArr<bool>& mask) {
  Telvadata& d = telvadata;
  int m = 0;
  for (int i = 1; i <= d.ncco; ++i)
    if (!mask(i)) {
      // m never runs ahead of i, so a line is copied down before its own place is overwritten.
      // Deleting 2 and 4 of five moves 3 to 2 and 5 to 3.
      ++m;
      if (m != i) copcco(i, m);
    }
  // The count of deleted lines needs the old ncco, so the message comes before the assignment.
  putlin(2, intp(d.ncco - m) + " coupling constants deleted.");
  d.ncco = m;
}

// Mean Karplus value of the torsion a-ida(2,k)-ida(3,k)-b over the selected
// structures, k the torsion angle that moves b.
double meanj(int a, int b, const double abc[3]) {
  const Telvadata& d = telvadata;
  const int k = d.iaunit(b);
  const int p2 = d.ida(2, k), p3 = d.ida(3, k);
  double s = 0;
  for (int i = 1; i <= d.nsstr; ++i) {
    // Coordinates of the structures lie one after another in blocks of na atoms, so the
    // structure's slot times na is the offset of its first atom.
    const int o = d.na * d.isstr(i);
    const double t = tor(&d.coo(1, o + a), &d.coo(1, o + p2), &d.coo(1, o + p3), &d.coo(1, o + b));
    const double c = std::cos(t);
    // The curve is averaged over the structures, not the angle: J of a mean angle would differ
    // because the curve is not linear.
    s += abc[0] + abc[1] * c + abc[2] * c * c;
  }
  return s / std::max(d.nsstr, 1);
}

void make(Words& par, int& count) {
  params(par, count,
         "first=* second=* value=" + quantity::optionreal(quantity::kValue) + "=1.0 tolerance=" + quantity::optionreal(quantity::kTolerance) +
             "=1.0 weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 karpluscurve=*= ");
  if (haverr()) return;
  Telvadata& d = telvadata;
  DArr<bool> first, second;
  getsel("first", 1, first);
  if (haverr()) return;
  getsel("second", 1, second);
  if (haverr()) return;
  const bool given = havpar("value");
  // Values to be computed from structures need some: a make that added
  // nothing and said nothing looked done.
  if (!given && d.nsstr == 0) {
    errmsg(nostructures());
    return;
  }
  // 1000 marks a value that was not given and sends the loop below to meanj.
  const double value = given ? rparam("value") : 1000.0;
  const double tol = rparam("tolerance"), wei = rparam("weight");
  double abc[3] = {0, 0, 0};
  const std::string curve = rtrim(getpar("karpluscurve"));
  if (!curve.empty()) {
    karpar(curve, abc);
    if (haverr()) return;
  }
  int added = 0;
  for (int i = 1; i <= d.na; ++i) {
    if (!first(i)) continue;
    for (int j = 1; j <= d.na; ++j) {
      // When both atoms are in both selections the pair turns up twice, and the order i < j is
      // kept: atoms 5 and 9 pass as 5, 9 and are skipped as 9, 5. The same test drops i == j.
      if (!second(j) || (i >= j && first(j) && second(i))) continue;
      int a = i, b = j;
      // The order is settled before coupld and meanj see the pair, since meanj takes the torsion
      // angle from its second atom.
      sorta(a, b);
      if (!coupld(a, b)) continue;
      const int n = d.ncco + 1;
      // Room for line n is requested before the arrays are written at that index.
      alocco(n, 0);
      d.ncco = n;
      d.iccoa(1, n) = a;
      d.iccoa(2, n) = b;
      for (int q = 0; q < 3; ++q) d.ckar(q + 1, n) = abc[q];
      d.cco(n) = value < 1000.0 ? value : meanj(a, b, abc);
      d.tolcco(n) = tol;
      d.weicco(n) = wei;
      ++added;
    }
  }
  putlin(2, plural(added, "coupling constant") + " added.");
}

}  // namespace

void jcoupl(Words& par, int& count, int) {
  params(par, count, "action=select|count|set|delete|make=select **");
  if (haverr()) return;
  const std::string action = rtrim(getpar("action")).substr(0, 20);
  setcmd("couplings " + action);
  if (action == "make") {
    make(par, count);
    return;
  }
  params(par, count, "selection=*= **");
  if (haverr()) return;
  DArr<bool> mask;
  getsel("selection", 5, mask);
  if (haverr()) return;
  // set reads further parameters, so it leaves before the closing params call, which names none.
  if (action == "set") {
    set(par, count, mask);
    return;
  }
  params(par, count, " ");
  if (haverr()) return;
  if (action == "select" || action == "count")
    select(mask, action == "select");
  else if (action == "delete")
    remove(mask);
}
