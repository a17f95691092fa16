// Text output with embedded commands, axis labels with run-time number
// formats, frames with ticks and grids, and panel layouts.
#include "mervol/plot_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mervol/grafdata.h"
#include "mervol/messages.h"
#include "mervol/plot_draw.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_map.h"
#include "mervol/plot_scale.h"
#include "mervol/plot_set.h"
#include "mervol/textutil.h"

namespace {

using textutil::rtrim;

constexpr size_t kLabelLen = 32;
// The factors are float values widened to double, so they differ slightly from the double
// literals. Dropping the cast and suffix could change the rounding of coordinates written to the
// plot.
const double kBaseShift = static_cast<double>(0.35f);
const double kScript = static_cast<double>(0.8f);
const double kSuper = static_cast<double>(0.4f);
const double kSub = static_cast<double>(-0.25f);

// Families other than Symbol, Helvetica and Courier fall to the Times names. Symbol ignores bold
// and italic, and the slanted forms are called Oblique outside Times.
std::string font_name(const std::string& font, bool bold, bool ital) {
  if (font == "Symbol") return "Symbol";
  const bool helv = font == "Helvetica", cour = font == "Courier";
  if (!helv && !cour) {  // Times
    if (bold && ital) return "Times-BoldItalic";
    if (bold) return "Times-Bold";
    if (ital) return "Times-Italic";
    return "Times-Roman";
  }
  const std::string base = helv ? "Helvetica" : "Courier";
  if (bold && ital) return base + "-BoldOblique";
  if (bold) return base + "-Bold";
  if (ital) return base + "-Oblique";
  return base;
}

// Selects the wanted font when it differs from the one last selected (or the
// document has selected none yet), and records it.
void select_font() {
  GrafData& g = grafdata;
  // Wanted settings are compared with the ones last written, so a run of pieces in one font writes
  // the font command once. The test on nfonts covers a document where the remembered values do not
  // yet stand for anything written.
  if (g.nfonts == 0 || g.tsize != g.csize || g.font != g.cfont || g.bold != g.cbold ||
      g.ital != g.cital) {
    const std::string name = font_name(g.font, g.bold, g.ital);
    gput("/" + name + " " + rshr(g.tsize) + " font");
    bool listed = false;
    for (int k = 1; k <= g.nfonts; ++k) listed = listed || g.fonts[k] == name;
    // When the list is full the font is still selected above, but its name is not recorded.
    if (!listed && g.nfonts < GrafData::kMaxFonts) g.fonts[++g.nfonts] = name;
  }
  g.csize = g.tsize;
  g.cfont = g.font;
  g.cbold = g.bold;
  g.cital = g.ital;
}

// The font is selected here, not when an @ command is read, so font changes with no text between
// them write nothing.
void write_piece(const std::string& piece) {
  if (piece.empty()) return;
  select_font();
  std::string s;
  for (char c : piece) {
    // Parentheses delimit PostScript strings and a backslash escapes in them, so a(b) is written
    // as a\(b\).
    if (c == '\\' || c == '(' || c == ')') s += '\\';
    s += c;
  }
  // Left-aligned text is shown at once. Otherwise the string goes to the PostScript procedure
  // process, which text_out defines first to measure and then to show.
  gput("(" + s + (grafdata.ihalin == 0 ? ") show" : ") process"));
}

void rmove(double dy) { gput("0 " + rshr(dy) + " rmoveto"); }

// Counts the box a text of `chars` characters of at most `size` points may
// cover from its starting point (ax, ay) in the drawn extent: no glyph of the
// four families is wider than 1.05 em, rises above 1.3 em with a superscript
// or falls below 0.5 em with a subscript. Right and centered text starts
// left of the point by its whole or half width; rotated text runs upwards.
void text_extent(double ax, double ay, int chars, double size) {
  const GrafData& g = grafdata;
  if (chars == 0) return;
  const double s = std::fabs(size);
  const double w = 1.05 * s * chars;
  // ihalin is 0 for left, 1 for centered and 2 for right, so half of it is the share of the width
  // left of the point. Four centered characters of size 10 give w = 42 and a range from -23 to 23.
  const double from = -0.5 * g.ihalin * w - 0.2 * s, to = from + w + 0.4 * s;
  const double down = 0.5 * s + 1.0, up = 1.3 * s + 1.0;
  if (!g.rotate) {
    gdrawn(ax + from, ay - down, 0.0);
    gdrawn(ax + to, ay + up, 0.0);
  } else {
    // Text turned by 90 degrees has its upper side to the left, so up is subtracted from ax and
    // down is added.
    gdrawn(ax - up, ay + from, 0.0);
    gdrawn(ax + down, ay + to, 0.0);
  }
}

// The text; false after an illegal embedded command. What was opened
// (procedure, rotation, script offset) is closed and the font restored also
// then, so the document stays sound.
bool text_out(double x, double y, const std::string& text) {
  GrafData& g = grafdata;
  double ax = xgrf(x), ay = ygrf(y);
  // ivalin is 0 for the baseline, 1 for the middle and 2 for the top at the point. At size 10 a
  // value of 2 lowers the baseline by 7 points, or moves it right by 7 when rotated.
  if (!g.rotate) {
    ay -= kBaseShift * g.ivalin * g.tsize;
    gput(" " + rshr2(ax, ay) + " moveto");
  } else {
    ax += kBaseShift * g.ivalin * g.tsize;
    gput(rshr2(ax, ay) + " moveto 90 rotate");
  }
  // The width of text with mixed fonts is not known here, so centered and right-aligned text is
  // wrapped in a procedure that the PostScript interpreter runs twice.
  if (g.ihalin != 0) gput("/text {");
  // These start values serve @N as well as the restore at the end.
  const std::string font0 = g.font;
  const double s0 = g.tsize;
  const bool bold0 = g.bold, ital0 = g.ital;
  // v is the current script offset in units of the start size s0; it must match the moves written
  // so far for the way back to the baseline to be right.
  double v = 0.0;
  bool ok = true;
  const std::string t = rtrim(text);
  std::string piece;
  int chars = 0;
  for (size_t i = 0; i < t.size() && ok; ++i) {
    if (t[i] != '@') {
      piece += t[i];
      ++chars;
      continue;
    }
    // The text before the command must be written before the settings change, or it would appear
    // in the new font.
    write_piece(piece);
    piece.clear();
    // A lone @ at the end reads as a blank and ends in the default branch as illegal. So does @@,
    // so there is no way here to write the sign itself.
    const char c = i + 1 < t.size() ? t[++i] : ' ';
    switch (c) {
      case 'T': g.font = "Times"; break;
      case 'H': g.font = "Helvetica"; break;
      case 'C': g.font = "Courier"; break;
      case 'S': g.font = "Symbol"; break;
      case 'b': g.bold = true; break;
      case 'i': g.ital = true; break;
      case '^':
      case 'v': {
        const double to = c == '^' ? kSuper : kSub;
        g.tsize = kScript * s0;
        // The move is relative to the present offset, so scripts do not add up. At size 10, @^
        // moves up 4 and a following @v moves down 6.5, ending 2.5 below the baseline; the size is
        // 8 in both.
        rmove((to - v) * s0);
        v = to;
        break;
      }
      case 'N':
        g.font = font0, g.tsize = s0, g.bold = bold0, g.ital = ital0;
        if (v != 0.0) rmove(-v * s0);
        v = 0.0;
        break;
      default:
        errmsg("Illegal embedded text command " + strq(std::string("@") + c) + ".");
        ok = false;
    }
  }
  if (ok) write_piece(piece);
  if (g.ihalin != 0) {
    gput("} def");
    gput("/process { stringwidth pop add } def");
    // The first run starts from 0 and adds up the string widths, with gsave and grestore undoing
    // its font changes and moves. The sum stays on the stack and is multiplied by -0.5 or -1 to
    // shift the start left; the second run then shows the text.
    gput("gsave 0 text grestore " + rshr(-0.5 * g.ihalin) + " mul 0 rmoveto");
    gput("/process { show } def text");
  }
  if (v != 0.0) rmove(-v * s0);
  text_extent(ax, ay, chars, s0);
  if (g.rotate) gput("-90 rotate");
  // The record of the font last written stays as it is, so the next piece selects the start font
  // again if this text changed it.
  g.font = font0, g.tsize = s0, g.bold = bold0, g.ital = ital0;
  return ok;
}

// Run-time number formats of labels: Fw.d, Ew.d, ESw.d, Dw.d, Gw.d and Iw
// (letters in either case). false for anything else.
struct NumFormat {
  char kind = 0;  // F, E, S (ES), G or I
  int w = 0, d = 0;
};

bool parse_format(std::string f, NumFormat& nf) {
  f = textutil::trim(f);
  for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t i = 0;
  // ES is tested before the single letters, since it would otherwise be taken for E with a bad
  // width.
  if (f.compare(0, 2, "ES") == 0) nf.kind = 'S', i = 2;
  else if (!f.empty() && std::string("FEDGI").find(f[0]) != std::string::npos)
    nf.kind = f[0] == 'D' ? 'E' : f[0], i = 1;
  else return false;
  auto number = [&](int& out) {
    size_t j = i;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
    // One to three digits are accepted, so values stay at 999 or less and the conversion cannot
    // overflow. i moves on only after success.
    if (j == i || j - i > 3) return false;
    out = std::atoi(f.substr(i, j - i).c_str());
    i = j;
    return true;
  };
  if (!number(nf.w)) return false;
  if (nf.kind == 'I') return i == f.size();
  if (i >= f.size() || f[i] != '.') return false;
  ++i;
  if (!number(nf.d) || i != f.size()) return false;
  // F5.0 is valid, but E, D, ES and G need at least one digit after the point. A width of 0 is
  // accepted and means no limit in format_number.
  return nf.kind == 'F' || nf.d >= 1;
}

// Rounding is left to snprintf and the result is rearranged. For 1234.5 with three digits it gives
// 1.23e+03, which becomes 1.23E+03 in scientific form and 0.123E+04 otherwise.
std::string exponent_form(double x, int digits, bool scientific) {
  // digits significant digits; scientific: d.ddd, else 0.dddd.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
  std::string s = buf;
  const size_t e = s.find('e');
  int expo = std::atoi(s.c_str() + e + 1);
  std::string mant = s.substr(0, e);
  const bool neg = mant[0] == '-';
  if (neg) mant.erase(0, 1);
  if (!scientific) {
    std::string digs = mant.substr(0, 1) + (mant.size() > 2 ? mant.substr(2) : "");
    mant = "0." + digs;
    // Moving the point one place left raises the exponent by one; zero keeps the exponent 0.
    if (x != 0.0) ++expo;
  }
  char ex[16];
  // An exponent of three digits takes the place of the letter E, so the exponent part is four
  // characters wide either way: E+05 or +120.
  if (std::abs(expo) <= 99) std::snprintf(ex, sizeof ex, "E%c%02d", expo < 0 ? '-' : '+', std::abs(expo));
  else std::snprintf(ex, sizeof ex, "%c%03d", expo < 0 ? '-' : '+', std::abs(expo));
  return (neg ? "-" : "") + mant + ex;
}

std::string format_number(const NumFormat& nf, double x) {
  char buf[400];
  std::string s;
  if (nf.kind == 'I') {
    if (std::fabs(x) > 1e15) return std::string(std::max(nf.w, 1), '*');
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(x)));
    s = buf;
  } else if (nf.kind == 'F' || (nf.kind == 'G' && std::fabs(x) >= 0.1 &&
                                std::fabs(x) < std::pow(10.0, nf.d))) {
    int dec = nf.d;
    // G keeps d significant digits: 12.34 with d = 4 has one digit beyond the first before the
    // point, so dec = 4 - 1 - 1 = 2. Zero and values outside the range tested above go to exponent
    // form.
    if (nf.kind == 'G') dec = std::max(nf.d - static_cast<int>(std::floor(std::log10(std::fabs(x)))) - 1, 0);
    // Below this limit there are at most 300 digits before the point, which together with the 60
    // decimals allowed next fit in buf.
    if (std::fabs(x) >= 1e300) return std::string(std::max(nf.w, 1), '*');
    std::snprintf(buf, sizeof buf, "%.*f", std::min(dec, 60), x);
    s = buf;
    if (nf.w > 0 && static_cast<int>(s.size()) > nf.w) {
      // The zero before the point is given up only when the field is too narrow: 0.25 in F3.2
      // becomes .25.
      if (s.compare(0, 2, "0.") == 0) s.erase(0, 1);
      else if (s.compare(0, 3, "-0.") == 0) s.erase(1, 1);
    }
  } else {
    s = exponent_form(x, std::min(nf.d + (nf.kind == 'S' ? 1 : 0), 60), nf.kind == 'S');
  }
  // A number still too wide is replaced by w asterisks.
  if (nf.w > 0 && static_cast<int>(s.size()) > nf.w) return std::string(nf.w, '*');
  return s;
}

// The label text with its number directive replaced; numlen the length of
// the number (0 without one). false after an illegal format.
bool label_text(const std::string& text, double position, std::string& label, int& numlen) {
  numlen = 0;
  // The later of the last @n and the last @( is replaced. An earlier directive stays in the label
  // and is refused by text_out as an illegal command.
  const size_t pn = text.rfind("@n"), pf = text.rfind("@(");
  size_t p = std::string::npos;
  if (pn != std::string::npos) p = pn;
  if (pf != std::string::npos && (p == std::string::npos || pf > p)) p = pf;
  if (p == std::string::npos) {
    label = text.substr(0, kLabelLen);
    return true;
  }
  std::string num;
  size_t len = 2;
  if (p == pn) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%20.5f", position);
    num = buf;
    // The width of 20 is a minimum for snprintf, so a longer number has to be caught here.
    if (num.size() > 20) num = std::string(20, '*');
    int n = static_cast<int>(num.size());
    shrink(num, n);
    num.resize(n);
    // A small negative position such as -0.000001 rounds to a zero with a minus sign; if shrink
    // leaves -0, the sign is dropped.
    if (num == "-0") num = "0";
  } else {
    const size_t close = text.find(')', p);
    NumFormat nf;
    if (close == std::string::npos || close == p + 2 ||
        !parse_format(text.substr(p + 2, close - p - 2), nf)) {
      errmsg("Illegal label format " + strq(text.substr(p)) + ".");
      return false;
    }
    num = textutil::trim(format_number(nf, position));
    // The directive runs from @ to the closing parenthesis: @(F5.1) has length 7, against the
    // preset 2 for @n.
    len = close - p + 1;
  }
  numlen = static_cast<int>(num.size());
  // The cut comes after the number is put in, while numlen keeps the number's full length.
  label = (text.substr(0, p) + num + text.substr(p + len)).substr(0, kLabelLen);
  return true;
}

// Tick and label on an axis; false after an error.
bool label_at(int axis, double position, const std::string& text, int& numlen) {
  GrafData& g = grafdata;
  std::string label;
  if (!label_text(text, position, label, numlen)) return false;
  // The alignment is chosen per axis below and rotation is switched off, so the caller's settings
  // are saved here and put back before the return.
  const int hal = g.ihalin, val = g.ivalin;
  const bool rot = g.rotate;
  g.rotate = false;
  const double gap = static_cast<double>(0.8f) * g.width;
  // Gap and tick length are in points, while the window limits are in user units, hence the
  // conversions by xpt and ypt. With sizem 3 a tick is 6 points long and its label starts 10.8
  // points beyond the gap.
  const double gx = xpt(gap), gy = ypt(gap);
  const double t = 2.0 * g.sizem;
  const double far = static_cast<double>(1.8f);
  double x1, y1, x2, y2, lx, ly;
  if (axis == 1) {
    x1 = x2 = lx = position;
    y1 = g.yu0 - gy - ypt(t), y2 = g.yu0 - gy, ly = g.yu0 - gy - far * ypt(t);
    // On each of the four sides the alignment makes the label grow away from the axis; here it is
    // centered with its top at the point.
    g.ihalin = 1, g.ivalin = 2;
  } else if (axis == -1) {
    x1 = x2 = lx = position;
    y1 = g.yu1 + gy, y2 = g.yu1 + gy + ypt(t), ly = g.yu1 + gy + far * ypt(t);
    g.ihalin = 1, g.ivalin = 0;
  } else if (axis == 2) {
    y1 = y2 = ly = position;
    x1 = g.xu0 - gx - xpt(t), x2 = g.xu0 - gx, lx = g.xu0 - gx - far * xpt(t);
    g.ihalin = 2, g.ivalin = 1;
  } else {
    y1 = y2 = ly = position;
    x1 = g.xu1 + gx, x2 = g.xu1 + gx + xpt(t), lx = g.xu1 + gx + far * xpt(t);
    g.ihalin = 0, g.ivalin = 1;
  }
  gline2(x1, y1, x2, y2);
  bool ok = true;
  // A blank label leaves just the tick, which is how axis_ticks draws its unlabelled ones.
  if (!rtrim(label).empty()) ok = text_out(lx, ly, label);
  g.ihalin = hal, g.ivalin = val, g.rotate = rot;
  return ok;
}

// Ticks along one axis (1 x, 2 y); L the longest y tick label. false after
// an error.
bool axis_ticks(int axis, bool labels, int& longest) {
  GrafData& g = grafdata;
  long long i1, i2;
  double step;
  if (axis == 1) ticpts(g.xu0, g.xu1, i1, i2, step);
  else ticpts(g.yu0, g.yu1, i1, i2, step);
  if (step == 0.0) {
    errmsg("No ticks for the plot window.");
    return false;
  }
  for (long long j = i1; j <= i2; ++j) {
    // Ticks lie at whole multiples of step, and the even ones are long and may carry a number.
    // With step 0.5 the positions 0 and 1 are labelled and 0.5 is not; the test also holds for
    // negative j.
    const bool major = j % 2 == 0;
    const double saved = g.sizem;
    if (!major) g.sizem *= static_cast<double>(0.6f);
    int numlen = 0;
    const double at = static_cast<double>(j) * step;
    const bool ok = label_at(axis, at, major && labels ? "@n" : " ", numlen);
    // The marker size is restored before the error exit, so a failed tick does not leave it
    // reduced.
    g.sizem = saved;
    if (!ok) return false;
    longest = std::max(longest, numlen);
  }
  return true;
}

void grid_lines(bool grid, bool zero) {
  GrafData& g = grafdata;
  const double width = g.width;
  // Both the dash setting and the line derived from it are saved before gsets replaces them, since
  // gdash_restore takes the two.
  const std::string dash = g.dash, dash_line = gdash_line();
  gsetr("linewidth", 0.5);
  gsets("dash", "1,8");
  for (int axis = 1; axis <= 2; ++axis) {
    long long i1, i2;
    double step;
    if (axis == 1) ticpts(g.xu0, g.xu1, i1, i2, step);
    else ticpts(g.yu0, g.yu1, i1, i2, step);
    for (long long j = i1; j <= i2; ++j) {
      // Grid lines fall on the same even multiples as the long ticks. The zero line appears only
      // if 0 is among the tick positions.
      if (!((grid && j % 2 == 0) || (zero && j == 0))) continue;
      const double at = static_cast<double>(j) * step;
      if (axis == 1) gline2(at, g.yu0, at, g.yu1);
      else gline2(g.xu0, at, g.xu1, at);
    }
  }
  gsetr("linewidth", width);
  gdash_restore(dash, dash_line);
}

void place_panel(int k) {
  GrafData& g = grafdata;
  if (g.MCOL < 1) return;
  const int j = k - 1;
  // Panels count from 1 along the rows, top row first. With 3 columns panel 5 has j = 4, so c = 1
  // and r = 1: the middle of the second row.
  const int c = j % g.MCOL, r = j / g.MCOL;
  // The gaps are taken from the left and the bottom of the cell, the sides where frame_body puts
  // labels and titles.
  g.xd0 = g.XD00 + c * g.DX + g.XXGAP;
  g.xd1 = g.XD00 + (c + 1) * g.DX;
  g.yd1 = g.YD10 - r * g.DY;
  g.yd0 = g.yd1 - g.DY + g.YYGAP;
}

// The order matters: the y ticks give the label length that places the y title, and the clipping
// region comes last because ticks and titles lie outside the window.
bool frame_body(const std::string& xtext, const std::string& ytext, bool xtics, bool ytics,
                bool xlabels, bool ylabels, double ygap, bool grid, bool zero) {
  GrafData& g = grafdata;
  const double gx = xpt(0.5 * g.width), gy = ypt(0.5 * g.width);
  int longest = 0, unused = 0;
  if (xtics && !axis_ticks(1, xlabels, unused)) return false;
  if (ytics && !axis_ticks(2, ylabels, longest)) return false;
  if (!rtrim(xtext).empty()) {
    g.ihalin = 1, g.ivalin = 2;
    const double y = g.yu0 - gy - ypt(3.0 * g.sizem + static_cast<double>(1.2f) * g.tsize);
    if (!text_out(0.5 * (g.xu0 + g.xu1), y, xtext)) return false;
  }
  if (!rtrim(ytext).empty()) {
    g.ihalin = 1, g.ivalin = 0;
    // A nonzero ygap fixes the distance of the title in points. Otherwise it follows the longest
    // label: sizem 3, tsize 12 and four characters give 10.5 + 33.6 = 44.1 points beyond the box.
    const double x = ygap != 0.0 ? g.xu0 - xpt(ygap)
                                 : g.xu0 - gx -
                                       xpt(3.5 * g.sizem +
                                           static_cast<double>(0.7f) * longest * g.tsize);
    const bool rot = g.rotate;
    g.rotate = true;
    const bool ok = text_out(x, 0.5 * (g.yu0 + g.yu1), ytext);
    g.rotate = rot;
    if (!ok) return false;
  }
  if (grid || zero) grid_lines(grid, zero);
  // The box is outlined whatever the border setting says; the clipping
  // region on the user window is neither filled nor outlined.
  const int fill = g.ifill;
  const bool border = g.border;
  gseti("fill", 0);
  g.border = true;
  grect(g.xu0 - gx, g.yu0 - gy, g.xu1 + gx, g.yu1 + gy);
  g.border = false;
  gclip(g.xu0, g.yu0, g.xu1, g.yu1);
  gseti("fill", fill);
  g.border = border;
  return true;
}

}  // namespace

void gtext(double x, double y, const std::string& text) {
  // The result can be dropped because text_out has already reported the error.
  if (gdrawok()) text_out(x, y, text);
}

void glabel(int axis, double position, const std::string& text) {
  int numlen;
  if (gdrawok()) label_at(axis, position, text, numlen);
}

void gframe(const std::string& xtext, const std::string& ytext, bool xtics, bool ytics,
            bool xlabels, bool ylabels, double ygap, int panel, bool grid, bool zero) {
  if (grafdata.closed) {
    errmsg("No plot file open.");
    return;
  }
  GrafData& g = grafdata;
  // JPANEL is negative when no layout is active. Zero rows select the branch of glaout that moves
  // to a panel, which must happen before the window is checked and used.
  if (g.JPANEL >= 0) glaout(panel, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  // The old region ends also when the new window cannot be drawn, so that it
  // clips nothing drawn later.
  gclip(0.0, 0.0, 0.0, 0.0);
  if (!gdrawok()) return;
  // frame_body changes the alignment and may return early without restoring it, so that is done
  // here for every outcome.
  const int hal = g.ihalin, val = g.ivalin;
  g.ihalin = 1;
  frame_body(xtext, ytext, xtics, ytics, xlabels, ylabels, ygap, grid, zero);
  g.ihalin = hal, g.ivalin = val;
}

void glaout(int panel, int rows, int columns, double x0, double x1, double y0, double y1,
            double xgap, double ygap, double aspect) {
  GrafData& g = grafdata;
  if (g.closed) {
    errmsg("No plot file open.");
    return;
  }
  if (rows >= 1) {
    // A negative panel ends the layout, and later frames then leave the device window alone.
    g.JPANEL = panel;
    if (panel < 0) return;
    g.MCOL = columns, g.MROW = rows;
    g.XD00 = x0, g.XD10 = x1, g.YD00 = y0, g.YD10 = y1;
    g.DX = (x1 - x0) / columns;
    g.XXGAP = xgap * g.DX;
    // With a positive aspect the row height is chosen so that the window without gaps has height =
    // aspect * width. DX = 250, both gaps 0.2 and aspect 0.5 give a width of 200, DY = 125 and a
    // height of 100. ygap must be below 1, as the pattern in layout demands.
    g.DY = aspect <= 0.0 ? (y1 - y0) / rows : (g.DX - g.XXGAP) * aspect / (1.0 - ygap);
    g.YYGAP = ygap * g.DY;
    // A panel of no size (an area given backwards) takes the smallest scale.
    const double base = std::min(std::min(g.DX, g.DY) / 300.0, 1.0);
    const double least = static_cast<double>(0.33f);
    const double s =
        base > 0.0 ? std::max(std::pow(base, static_cast<double>(0.6f)), least) : least;
    // Cells of 300 points or more keep full size. One of 150 gives base 0.5 and s about 0.66, so
    // the text size is 12 * 0.66 rounded, 8.
    g.sizem = 3.0 * s;
    g.tsize = std::round(12.0 * s);
    gsetr("linewidth", s);
    return;
  }
  if (g.JPANEL < 0) return;
  // The panel after the last one an int can number stays the last.
  g.JPANEL = panel >= 1 ? panel : g.JPANEL + (g.JPANEL < INT_MAX ? 1 : 0);
  place_panel(g.JPANEL);
}
