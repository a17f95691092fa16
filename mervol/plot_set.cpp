// Plot settings: colours, dash patterns, alignment, autoscaling, fill modes,
// line width, sizes, windows, text style flags, and clipping.
#include "mervol/plot_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mervol/expr_util.h"
#include "mervol/grafdata.h"
#include "mervol/messages.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_map.h"
#include "mervol/textutil.h"

namespace {

using textutil::rtrim;

constexpr int kMaxDash = 20;
const char* const kColors = "black|white|red|green|blue|cyan|magenta|yellow";
const char* const kRgb[] = {"0 0 0", "1 1 1", "1 0 0", "0 1 0", "0 0 1", "0 1 1", "1 0 1", "1 1 0"};
// Lightening of the current colour for fill modes 1 to 8.
const float kPaint[] = {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.97f, 1.0f};
// Hatchings of fill modes 9 to 15.
const char* const kHatch[] = {
    "1 paint 2.2 5.2 45 hatch",  "1 paint 2.2 5.2 -45 hatch",
    "1 paint 1.7 4 90 hatch",    "1 paint 1.7 4 0 hatch",
    "1 paint 0.5 5.5 45 hatch 0.5 5.5 -45 hatch",
    "1 paint 0.5 5.5 45 hatch",  "1 paint 0.5 5.5 -45 hatch",
};
const char* const kAlign = "left|center|right|bottom|middle|top";

// The lines that set colour, line width and dash in the document's graphics
// state as last written, and as they were when the clipping region began.
struct Written {
  std::string color, width, dash;
};
Written g_now, g_atclip;

// The font bookkeeping when the clipping region began; `any` false when the
// document had selected no font yet.
struct FontState {
  bool any = false;
  std::string cfont;
  double csize = 0.0;
  bool cbold = false, cital = false;
};
FontState g_fontclip;

void put_color(const std::string& line) {
  g_now.color = line;
  gput(line);
}

void put_width(const std::string& line) {
  g_now.width = line;
  gput(line);
}

void put_dash(const std::string& line) {
  g_now.dash = line;
  gput(line);
}

void begin_region() {
  const GrafData& g = grafdata;
  g_atclip = g_now;
  g_fontclip = {g.nfonts > 0, g.cfont, g.csize, g.cbold, g.cital};
}

// After the "grestore" of a region: the settings of its start are in effect
// again; the plot state's own settings are written where they differ.
void end_region() {
  const Written want = g_now;
  g_now = g_atclip;
  if (want.color != g_now.color && !want.color.empty()) put_color(want.color);
  if (want.width != g_now.width && !want.width.empty()) put_width(want.width);
  if (want.dash != g_now.dash && !want.dash.empty()) put_dash(want.dash);
  GrafData& g = grafdata;
  const FontState& f = g_fontclip;
  if (f.any) g.cfont = f.cfont, g.csize = f.csize, g.cbold = f.cbold, g.cital = f.cital;
  else g.cfont.clear();  // no family is blank: the next text selects its font
}

bool closed() {
  if (!grafdata.closed) return false;
  errmsg("No plot file open.");
  return true;
}

void illegal_name(const std::string& name) {
  errmsg("Illegal plot parameter " + strq(name) + ".");
}

void illegal_value(const std::string& value, const std::string& name) {
  errmsg("Illegal value " + strq(value) + " for plot parameter " + strq(name) + ".");
}

// The numbers of a comma-separated dash list; false on an empty item, a
// twenty-first item or an item that is no number.
bool dash_numbers(const std::string& pattern, std::vector<double>& lengths) {
  if (rtrim(pattern).empty()) return true;
  const std::string p = rtrim(pattern);
  size_t from = 0;
  while (true) {
    size_t comma = p.find(',', from);
    size_t len = comma == std::string::npos ? std::string::npos : comma - from;
    std::string item = p.substr(from, len);
    double v;
    if (rtrim(item).empty() || static_cast<int>(lengths.size()) == kMaxDash ||
        !exprutil::toreal(item, v, 10))
      return false;
    lengths.push_back(v);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

void set_dash(const std::string& value) {
  std::string v = rtrim(value);
  if (v == "solid") v.clear();
  else if (v == "dotted") v = "1";
  else if (v == "dashed") v = "5,4";
  else if (v == "dot-dashed") v = "5,2,1,2";
  else v = v.substr(0, 100);
  grafdata.dash = v.substr(0, 32);
  std::vector<double> lengths;
  bool ok = dash_numbers(v, lengths);
  // A printer refuses a negative length or a pattern of zero lengths (as
  // written, to one decimal), and the rest of the document with it.
  std::string line = "[";
  bool any = false;
  for (double d : lengths) {
    const std::string t = rshr(d);
    ok = ok && std::isfinite(d) && t[0] != '-';
    any = any || t != "0";
    line += " " + t;
  }
  if (!ok || (!lengths.empty() && !any)) {
    illegal_value(value, "dash");
    return;
  }
  put_dash(line + " ] 0 setdash");
}

// One alignment word; false when it is none.
bool align_word(std::string word) {
  int k = inlist(word, kAlign);
  if (k >= 1 && k <= 3) grafdata.ihalin = k - 1;
  else if (k >= 4 && k <= 6) grafdata.ivalin = k - 4;
  else return false;
  return true;
}

void set_align(const std::string& value) {
  std::string v = rtrim(value);
  size_t comma = v.find(',');
  bool ok;
  if (comma == std::string::npos) ok = align_word(v);
  else ok = comma > 0 && align_word(v.substr(0, comma)) && align_word(v.substr(comma + 1));
  if (!ok) illegal_value(value, "align");
}

void set_autoscale(const std::string& value) {
  const std::string v = rtrim(value);
  GrafData& g = grafdata;
  g.autox = g.autoy = false;
  if (v == "on" || v == "x,y" || v == "y,x") g.autox = g.autoy = true;
  else if (v == "x") g.autox = true;
  else if (v == "y") g.autoy = true;
  else if (v != "off") illegal_value(value, "autoscale");
}

void set_color(const std::string& value) {
  std::string v = rtrim(value);
  int k = inlist(v, kColors);
  grafdata.icolor = k;
  if (k < 1) {
    illegal_value(value, "color");
    return;
  }
  put_color(std::string(kRgb[k - 1]) + " setrgbcolor");
}

std::string fill_line(int mode) {
  if (mode == 0) return "/fillmode { } def";
  if (mode <= 8) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5.2f", static_cast<double>(kPaint[mode - 1]));
    return std::string("/fillmode {") + buf + " paint } def";
  }
  return std::string("/fillmode { ") + kHatch[mode - 9] + " } def";
}

// A size that must not be negative: stored, or reported with the field unchanged.
bool nonnegative(const std::string& name, double value) {
  if (value >= 0.0) return true;
  errmsg("Illegal value " + realp(value, 3) + " for plot parameter " + strq(name) + ".");
  return false;
}

}  // namespace

void gsets(const std::string& name, const std::string& value) {
  if (closed()) return;
  if (name == "font") {
    const std::string v = rtrim(value);
    if (v == "Times" || v == "Helvetica" || v == "Courier" || v == "Symbol") grafdata.font = v;
    else illegal_value(value, name);
  } else if (name == "color") {
    set_color(value);
  } else if (name == "dash") {
    set_dash(value);
  } else if (name == "align") {
    set_align(value);
  } else if (name == "autoscale") {
    set_autoscale(value);
  } else {
    illegal_name(name);
  }
}

void gseti(const std::string& name, int value) {
  if (closed()) return;
  if (name != "fill") {
    illegal_name(name);
    return;
  }
  if (value < 0 || value > 15) {
    errmsg("Illegal value " + intp(value) + " for plot parameter " + strq(name) + ".");
    return;
  }
  grafdata.ifill = value;
  gput(fill_line(value));
}

void gsetr(const std::string& name, double value) {
  if (closed()) return;
  GrafData& g = grafdata;
  if (name == "linewidth") {
    if (!nonnegative(name, value)) return;
    g.width = value;
    put_width(rshr(value) + " setlinewidth");
  } else if (name == "textsize") {
    if (nonnegative(name, value)) g.tsize = value;
  } else if (name == "marksize") {
    if (nonnegative(name, value)) g.sizem = value / 2.0;
  } else if (name == "x0") {
    g.xd0 = value;
  } else if (name == "y0") {
    g.yd0 = value;
  } else if (name == "x1") {
    g.xd1 = value;
  } else if (name == "y1") {
    g.yd1 = value;
  } else if (name == "X0") {
    g.xu0 = value;
  } else if (name == "Y0") {
    g.yu0 = value;
  } else if (name == "X1") {
    g.xu1 = value;
  } else if (name == "Y1") {
    g.yu1 = value;
  } else {
    illegal_name(name);
  }
}

void gsetl(const std::string& name, bool value) {
  if (closed()) return;
  GrafData& g = grafdata;
  if (name == "bold") g.bold = value;
  else if (name == "italic") g.ital = value;
  else if (name == "rotate") g.rotate = value;
  else if (name == "border") g.border = value;
  else illegal_name(name);
}

void gclip(double x1, double y1, double x2, double y2) {
  if (closed()) return;
  GrafData& g = grafdata;
  // The old region ends first, also when the new one cannot be made.
  if (g.clip) {
    g.clip = false;
    gput("grestore");
    end_region();
  }
  const bool region = x1 != x2 && y1 != y2;
  if (!region || !gmapok()) return;
  g.clip = true;
  const double ax = gnear(xgrf(x1)), bx = gnear(xgrf(x2));
  const double ay = gnear(ygrf(y1)), by = gnear(ygrf(y2));
  // The region's rectangle is drawn (filled, outlined) before it clips.
  const double reach = 0.5 * std::fabs(g.width) + 1.0;
  gdrawn(ax, ay, reach);
  gdrawn(bx, by, reach);
  std::string line = "gsave " + rshr2(std::min(ax, bx), std::min(ay, by)) + " " +
                     rshr2(std::max(ax, bx), std::max(ay, by));
  line += g.border ? " rect gsave borderarea grestore clip" : " rect gsave area grestore clip";
  gput(line);
  begin_region();
}

std::string gdash_line() { return g_now.dash; }

void gdash_restore(const std::string& text, const std::string& line) {
  if (closed()) return;
  grafdata.dash = text;
  if (!line.empty()) put_dash(line);
}
