// The drawing primitives: paths, curves, rectangles, arcs, marks, error bars.
#include "mervol/plot_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mervol/grafdata.h"
#include "mervol/messages.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_map.h"
#include "mervol/plot_scale.h"

namespace {

constexpr int kSplinePoints = 200;
const double kSqrt2 = static_cast<double>(1.4142135f);
const double kSqrt3 = static_cast<double>(1.7320508f);

// How far a stroke reaches beyond its path (round joins), with one point to
// spare for the rounding of written coordinates.
double reach() { return 0.5 * std::fabs(grafdata.width) + 1.0; }

// The outline of a hatched area is drawn in (gnear): the hatching spans it.
bool hatched(bool closed) { return closed && grafdata.ifill >= 9; }

// Device point of a user point as "x y", counted in the drawn extent.
std::string pt(double x, double y, bool drawin = false) {
  double dx = xgrf(x), dy = ygrf(y);
  if (drawin) dx = gnear(dx), dy = gnear(dy);
  gdrawn(dx, dy, reach());
  return rshr2(dx, dy);
}

std::string area_end() { return grafdata.border ? "borderarea" : "area"; }

// The points as one path, stroked or closed.
void path(const double* x, const double* y, int n, bool closed) {
  const bool drawin = hatched(closed);
  for (int i = 0; i < n; ++i)
    gput(pt(x[i], y[i], drawin) + (i == 0 ? " newpath moveto" : " lineto"));
  gput(closed ? "closepath " + area_end() : "stroke");
}

void segment(double x1, double y1, double x2, double y2) {
  const double x[] = {x1, x2}, y[] = {y1, y2};
  path(x, y, 2, false);
}

void rect_line(double x1, double y1, double x2, double y2) {
  // A rectangle keeps what lies on the page when its corners are drawn in.
  const double ax = gnear(xgrf(x1)), bx = gnear(xgrf(x2));
  const double ay = gnear(ygrf(y1)), by = gnear(ygrf(y2));
  gdrawn(ax, ay, reach());
  gdrawn(bx, by, reach());
  gput(rshr2(std::min(ax, bx), std::min(ay, by)) + " " + rshr2(std::max(ax, bx), std::max(ay, by)) +
       " rect " + area_end());
}

// Angles beyond a million degrees, which a printer refuses, taken back to
// the same arc within one turn of t1 (a span of a turn or more is a full
// ellipse).
void arc_angles(double& t1, double& t2) {
  if (std::fabs(t1) <= 1e6 && std::fabs(t2) <= 1e6) return;
  const double from = std::fmod(t1, 360.0);
  double span = t2 - t1;
  if (!std::isfinite(from) || !std::isfinite(span)) {
    t1 = 0.0, t2 = 360.0;
    return;
  }
  if (span >= 360.0) span = 360.0;
  else if (span < 0.0) span = std::fmod(span, 360.0) + 360.0;
  t1 = from, t2 = from + span;
}

void arc_line(double x, double y, double a, double b, double t1, double t2) {
  arc_angles(t1, t2);
  const double cx = xgrf(x), cy = ygrf(y);
  double ra = xgrf(x + a) - cx;
  double rb = b > 0.0 ? ygrf(y + b) - cy : ra;
  // arcpath scales by rb / ra and back by ra / rb as written: a radius
  // written as 0 would divide by zero in the printer.
  if (rshr(ra) == "0" || rshr(rb) == "0") return;
  // An arc that reaches no page is left out; a larger one is drawn with
  // radii that still cover any page.
  const double far = gnear(INFINITY);
  if (std::fabs(cx) - std::fabs(ra) > far || std::fabs(cy) - std::fabs(rb) > far) return;
  if (std::fabs(cx) > 2.0 * far || std::fabs(cy) > 2.0 * far) return;
  ra = gnear(ra), rb = gnear(rb);
  gdrawn(cx - ra, cy - rb, reach());
  gdrawn(cx + ra, cy + rb, reach());
  gput(rshr2(cx, cy) + " " + rshr2(ra, rb) + " " + rshr2(t1, t2) + " arcpath " + area_end());
}

void mark(double x, double y, const std::string& type) {
  const double s = grafdata.sizem;
  const double hx = xpt(s), hy = ypt(s);
  if (type == "dot") {
    arc_line(x, y, hx, 0.0, 0.0, 360.0);
  } else if (type == "square") {
    rect_line(x - hx, y - hy, x + hx, y + hy);
  } else if (type == "caro") {
    const double d = s * kSqrt2;
    const double px[] = {x, x + xpt(d), x, x - xpt(d)};
    const double py[] = {y - ypt(d), y, y + ypt(d), y};
    path(px, py, 4, true);
  } else if (type == "plus") {
    segment(x, y - kSqrt2 * hy, x, y + kSqrt2 * hy);
    segment(x - kSqrt2 * hx, y, x + kSqrt2 * hx, y);
  } else if (type == "cross") {
    segment(x - hx, y - hy, x + hx, y + hy);
    segment(x - hx, y + hy, x + hx, y - hy);
  } else if (type == "triangle") {
    const double h = s / kSqrt3;
    const double px[] = {x - hx, x + hx, x};
    const double py[] = {y - ypt(h), y - ypt(h), y + ypt(2.0 * h)};
    path(px, py, 3, true);
  } else {
    errmsg("Illegal mark type " + strq(type) + ".");
  }
}

}  // namespace

bool gdrawok() {
  if (grafdata.closed) {
    errmsg("No plot file open.");
    return false;
  }
  return gmapok();
}

void gline(const double* x, const double* y, int n, int mode) {
  if (!gdrawok() || n < 2) return;
  const GrafData& g = grafdata;
  if (!std::isfinite(g.xu1 - g.xu0) || !std::isfinite(g.yu1 - g.yu0)) {
    // Values near the largest double: no point of the line could be placed.
    errmsg("Plot window wider or higher than the largest number.");
    return;
  }
  if (mode < 0) gsplin(x, y, n);
  else if (mode <= 1) path(x, y, n, mode == 1);
  else gcurve(x, y, n, mode - 2);
}

void gline2(double x1, double y1, double x2, double y2) {
  if (gdrawok()) segment(x1, y1, x2, y2);
}

void gsplin(const double* x, const double* y, int n) {
  if (!gdrawok() || n < 2) return;
  for (int i = 1; i < n; ++i)
    if (x[i - 1] >= x[i]) {
      errmsg("x-values for spline are not increasing.");
      return;
    }
  std::vector<double> y2(n);
  spline(x, y, n, 1e30, 1e30, y2.data());
  std::vector<double> sx(kSplinePoints), sy(kSplinePoints);
  for (int k = 0; k < kSplinePoints; ++k) {
    sx[k] = x[0] + k * (x[n - 1] - x[0]) / (kSplinePoints - 1);
    sy[k] = splint(x, y, y2.data(), n, sx[k]);
  }
  int m = kSplinePoints;
  redpts(sx.data(), sy.data(), m);
  path(sx.data(), sy.data(), m, false);
}

void gcurve(const double* x, const double* y, int n, int close) {
  if (!gdrawok()) return;
  const int m = n + close;
  if ((m - 1) % 3 != 0) {
    errmsg("Illegal number of points.");
    return;
  }
  if (n < 4) return;
  const bool drawin = hatched(close == 1);
  auto p = [&](int k) { return k > n ? pt(x[0], y[0], drawin) : pt(x[k - 1], y[k - 1], drawin); };
  gput(p(1) + " newpath moveto");
  for (int k = 4; k <= m; k += 3) gput(p(k - 2) + " " + p(k - 1) + " " + p(k) + " curveto");
  gput(close == 1 ? "closepath " + area_end() : "stroke");
}

void grect(double x1, double y1, double x2, double y2) {
  if (gdrawok()) rect_line(x1, y1, x2, y2);
}

void garc(double x, double y, double a, double b, double t1, double t2) {
  if (gdrawok()) arc_line(x, y, a, b, t1, t2);
}

void gmark(double x, double y, const std::string& type) {
  if (gdrawok()) mark(x, y, type);
}

void gbar(double x, double y1, double y2) {
  if (!gdrawok()) return;
  const double hx = xpt(grafdata.sizem);
  segment(x - hx, y1, x + hx, y1);
  segment(x - hx, y2, x + hx, y2);
  segment(x, y1, x, y2);
}
