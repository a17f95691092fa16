// Drawing and data sub-commands of plot in their normal form (numbers from
// the words) and list form (once per row of the data table).
#include "mervol/plot_sub.h"

#include <algorithm>
#include <utility>

#include "mervol/dynarray.h"
#include "mervol/expr.h"
#include "mervol/expr_array.h"
#include "mervol/grafdata.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/plot_draw.h"
#include "mervol/plot_fit.h"
#include "mervol/plot_scale.h"
#include "mervol/plot_text.h"
#include "mervol/textutil.h"

namespace {

using textutil::rtrim;

constexpr size_t kTextLen = 400;
// The samples include both ends of the window, so 200 points make 199 equal steps.
constexpr int kFunctionPoints = 200;
constexpr int kMaxNamedColumn = 99;  // y100 and beyond have no 3-character name

// Reads an option after paramsok has parsed it; dropping trailing blanks lets it compare equal to
// plain words such as "x,y".
std::string value(const std::string& name) { return rtrim(getpar(name)); }

void illegal_expression(const std::string& word) {
  errmsg("Illegal expression " + strq(rtrim(word)) + ".");
}

// Data table column j (0 = x).
const double* dcol(int j) { return &gdat(1, j); }

// The result is the mode argument of gline. "line" has no test of its own and gets 0 from the last
// return, as would an unlisted name.
int line_mode(const std::string& sub) {
  if (sub == "spline") return -1;
  if (sub == "polygon") return 1;
  if (sub == "curve") return 2;
  if (sub == "shape") return 3;
  return 0;
}

// In list form the number of words picks the data: none draws the table's curves against its x,
// one draws that column against the table's x, and more take the first column as x for the rest.
// Three words thus give two curves, column 2 over column 1 and column 3 over column 1.
void lines(const std::string& sub, const Words& words, int count, PlotColumns* cols) {
  const int mode = line_mode(sub);
  const GrafData& g = grafdata;
  if (g.list) {
    if (!cols) return;
    if (count == 0) {
      for (int c = 1; c <= g.ncrv; ++c) gline(dcol(0), dcol(c), g.ndat, mode);
    } else if (count == 1) {
      gline(dcol(0), cols->col(1), g.ndat, mode);
    } else {
      for (int k = 2; k <= count; ++k) gline(cols->col(1), cols->col(k), g.ndat, mode);
    }
    return;
  }
  // The normal form reads the words as x and y in turn, so an odd count would leave a point
  // without its y. Zero words pass as even.
  if (count % 2 != 0) {
    errmsg("Odd number of coordinates.");
    return;
  }
  std::vector<double> x(count / 2), y(count / 2);
  // Evaluation is finished before the single gline call, so an illegal word leaves nothing drawn.
  // The words 0 1 2 3 give x = {0, 2} and y = {1, 3}.
  for (int i = 0; i < count; ++i) {
    int flag;
    const double v = reva(words[i], flag);
    if (flag != 0) {
      illegal_expression(words[i]);
      return;
    }
    (i % 2 == 0 ? x : y)[i / 2] = v;
  }
  gline(x.data(), y.data(), count / 2, mode);
}

// Words are evaluated and drawn one after another over the same x samples, so curves before an
// illegal word stay drawn.
void function_curves(const Words& words, int count) {
  const GrafData& g = grafdata;
  std::vector<double> x(kFunctionPoints), y(kFunctionPoints);
  for (int k = 0; k < kFunctionPoints; ++k)
    x[k] = g.xu0 + k * (g.xu1 - g.xu0) / (kFunctionPoints - 1);
  const std::vector<std::string> names = {"x"};
  const int types[] = {kTypReal};
  for (int i = 0; i < count; ++i) {
    int flag;
    // The samples act as a one-column table: x is the sole variable name, and the length serves as
    // both column stride and row count.
    rmeva(rtrim(words[i]), names, 1, nullptr, x.data(), nullptr, types, kFunctionPoints,
          kFunctionPoints, y.data(), flag);
    if (flag != 0) {
      illegal_expression(words[i]);
      return;
    }
    gline(x.data(), y.data(), kFunctionPoints, 0);
  }
}

// In list form four words give two opposite corners per row, while no words at all draw bars from
// zero up to y1 of the table.
void rectangles(Words& words, int& count, PlotColumns* cols) {
  const GrafData& g = grafdata;
  if (!g.list) {
    if (paramsok(words, count, "x1=@r y1=@r x2=@r y2=@r"))
      grect(rparam("x1"), rparam("y1"), rparam("x2"), rparam("y2"));
    return;
  }
  if (count != 0 && count != 4) {
    errmsg("Illegal number of parameters.");
    return;
  }
  if (!cols) return;
  const int n = g.ndat;
  for (int i = 1; i <= n; ++i) {
    if (count == 4) {
      grect(cols->col(1)[i - 1], cols->col(2)[i - 1], cols->col(3)[i - 1], cols->col(4)[i - 1]);
      continue;
    }
    // A bar reaches halfway to its neighbours, and the outer bars reach the window edges. For x =
    // 1, 2, 4 in a window from 0 to 5 the bars are 0 to 1.5, 1.5 to 3 and 3 to 5, so there are no
    // gaps between them.
    const double left = i == 1 ? g.xu0 : 0.5 * (gdat(i - 1, 0) + gdat(i, 0));
    const double right = i == n ? g.xu1 : 0.5 * (gdat(i, 0) + gdat(i + 1, 0));
    grect(left, 0.0, right, gdat(i, 1));
  }
}

void arcs(Words& words, int& count, PlotColumns* cols) {
  if (!grafdata.list) {
    if (paramsok(words, count, "x=@r y=@r a=@r b=@r=0 t1=@r=0 t2=@r=360"))
      garc(rparam("x"), rparam("y"), rparam("a"), rparam("b"), rparam("t1"), rparam("t2"));
    return;
  }
  if (count < 3 || count > 6) {
    errmsg("Illegal number of parameters.");
    return;
  }
  if (!cols) return;
  for (int i = 0; i < cols->rows; ++i) {
    // Writing to columns 4 to 6 needs the six columns that plot_evaluate reserves for arc whatever
    // the word count. A missing b copies a; the angles default to 0 and 360 as in the normal form.
    if (count < 4) cols->col(4)[i] = cols->col(3)[i];
    if (count < 5) cols->col(5)[i] = 0.0;
    if (count < 6) cols->col(6)[i] = 360.0;
    garc(cols->col(1)[i], cols->col(2)[i], cols->col(3)[i], cols->col(4)[i], cols->col(5)[i],
         cols->col(6)[i]);
  }
}

// The word count picks x and y as in lines. sub also names the mark to draw, since plot_subcommand
// sends names it does not test for here.
void marks(const std::string& sub, Words& words, int& count, PlotColumns* cols) {
  const GrafData& g = grafdata;
  if (!g.list) {
    if (paramsok(words, count, "x=@r y=@r")) gmark(rparam("x"), rparam("y"), sub);
    return;
  }
  if (!cols) return;
  auto row_marks = [&](const double* x, const double* y) {
    for (int i = 0; i < g.ndat; ++i) gmark(x[i], y[i], sub);
  };
  if (count == 0) {
    for (int c = 1; c <= g.ncrv; ++c) row_marks(dcol(0), dcol(c));
  } else if (count == 1) {
    row_marks(dcol(0), cols->col(1));
  } else {
    for (int k = 2; k <= count; ++k) row_marks(cols->col(1), cols->col(k));
  }
}

void errorbars(Words& words, int& count, PlotColumns* cols) {
  // The count is checked ahead of both forms, so the list loop can rely on three evaluated
  // columns.
  if (count != 3) {
    errmsg("Illegal number of parameters for an errorbar.");
    return;
  }
  if (!grafdata.list) {
    if (paramsok(words, count, "x=@r y1=@r y2=@r")) gbar(rparam("x"), rparam("y1"), rparam("y2"));
    return;
  }
  if (!cols) return;
  for (int i = 0; i < cols->rows; ++i) gbar(cols->col(1)[i], cols->col(2)[i], cols->col(3)[i]);
}

void fit(int count, PlotColumns* cols) {
  GrafData& g = grafdata;
  if (count < 4) {
    g.mfit = count - 3;
    errmsg("Missing parameter.");
    return;
  }
  // Without evaluated columns there is nothing to fit: the last fit stays.
  if (!cols) {
    errmsg("Missing list data for fitting.");
    return;
  }
  // A refused or failed fit leaves the last fit as it was.
  const int m = count - 3;
  // The results go to local arrays first and are moved into grafdata after gfit succeeds, which is
  // what keeps the last fit intact. Indices run from 1 to m.
  DynArray<double> a, da;
  a.allocate(1, m);
  da.allocate(1, m);
  double chisq, prob;
  // Columns 1 to 3 are passed singly. The columns from 4 on lie one after another in PlotColumns,
  // so they go in as one matrix of m columns with the row count as stride; five words give m = 2.
  if (!gfit(cols->col(1), cols->col(2), cols->col(3), cols->rows, cols->col(4), cols->rows, m,
            a.data(), da.data(), chisq, prob))
    return;
  g.mfit = m;
  g.afit = std::move(a);
  g.dafit = std::move(da);
  g.chisq = chisq;
  g.prob = prob;
  putlin(3, "chi^2 = " + realp(g.chisq, 2) + ", probability " + "= " + realp(100.0 * g.prob, 1) +
                " %%");
  for (int k = 1; k <= m; ++k) {
    std::string line(1, 'a');
    line += intp(k);
    line += " = " + reale(g.afit(k), 0, 2) + " +/- " + realp(g.dafit(k), 2);
    putlin(3, line);
  }
}

void scale(int count, PlotColumns* cols, const std::string& axis, bool exact) {
  GrafData& g = grafdata;
  // Columns are required when there are words to scale by; without words the table itself is used,
  // but it must have rows.
  if (g.ndat <= 0 || (count > 0 && !cols)) {
    errmsg("Missing list data for scaling.");
    return;
  }
  // Table columns lie ld apart, which need not equal the number of filled rows ndat. Evaluated
  // columns are packed, so for them cols->rows is both stride and length.
  const int ld = g.ydat.extent(1);
  double lo, hi;
  if (axis == "x") {
    if (count == 0) autos(dcol(0), ld, g.ndat, 1, lo, hi, exact);
    else autos(cols->col(1), cols->rows, cols->rows, count, lo, hi, exact);
    // The limits found become the user window directly; exact is merely handed on to autos.
    g.xu0 = lo, g.xu1 = hi;
  } else {
    if (count == 0) autos(dcol(1), ld, g.ndat, g.ncrv, lo, hi, exact);
    else autos(cols->col(1), cols->rows, cols->rows, count, lo, hi, exact);
    g.yu0 = lo, g.yu1 = hi;
  }
}

void text(Words& words, int& count) {
  // The pattern lets words remain after the options; count then covers the text, and with none
  // left nothing is drawn.
  if (!paramsok(words, count, "*x=@r *y=@r **") || count == 0) return;
  gtext(rparam("x"), rparam("y"), plot_text("", words, count));
}

void label(Words& words, int& count) {
  if (!paramsok(words, count, "*axis=x|y|bottom|left|top|right *position=@r **")) return;
  std::string t = plot_text("", words, count);
  // With a blank as its text, label_at draws the tick and skips the text output.
  if (t.empty()) t.assign(1, ' ');
  const std::string a = value("axis");
  // The codes are those label_at tests: 1 bottom, 2 left, -1 top, -2 right. x and y are synonyms
  // of bottom and left.
  const int code = a == "x" || a == "bottom" ? 1 : a == "y" || a == "left" ? 2 : a == "top" ? -1 : -2;
  glabel(code, rparam("position"), t);
}

void layout(Words& words, int& count) {
  if (!paramsok(words, count,
                "rows=0<@i=1 columns=0<@i=1 x0=@r=-250.0 x1=@r=250.0 y0=@r=-375.0 "
                "y1=@r=375.0 xgap=0.0<@r<1.0=0.2 "
                "ygap=0.0<@r<1.0=0.2 aspect=@r=0.0"))
    return;
  // Panel 0 selects the layout without placing a panel; the first frame after it then moves to
  // panel 1. The pattern keeps rows at 1 or more, so glaout takes its set-up branch.
  glaout(0, iparam("rows"), iparam("columns"), rparam("x0"), rparam("x1"), rparam("y0"),
         rparam("y1"), rparam("xgap"), rparam("ygap"), rparam("aspect"));
}

void frame(Words& words, int& count) {
  if (!paramsok(words, count,
                "xtext=*= ytext=*= tics=off|x|y|x,y=x,y labels=off|x|y|x,y=x,y "
                "ygap=@r=0.0 panel=0<@i=1 grid zero"))
    return;
  const std::string tics = value("tics"), labels = value("labels");
  auto has = [](const std::string& v, const char* axis) {
    return v == "x,y" || v == axis;
  };
  // 0 stands for "not given" and makes glaout advance to the next panel.
  const int panel = havpar("panel") ? iparam("panel") : 0;
  // Labels are drawn together with ticks, so labels=x has no effect when tics leaves x out.
  gframe(getpar("xtext"), getpar("ytext"), has(tics, "x"), has(tics, "y"), has(labels, "x"),
         has(labels, "y"), rparam("ygap"), panel, option("grid"), option("zero"));
}

}  // namespace

std::string plot_text(const std::string& first, const Words& words, int n) {
  std::string t = first;
  for (int i = 0; i < n; ++i) {
    // The blank is added once there is text before it, so an empty first part does not indent the
    // result.
    if (!t.empty()) t += ' ';
    t += rtrim(words[i]);
  }
  return t.substr(0, kTextLen);
}

bool plot_listsub(const std::string& sub) {
  // These names must agree with the tests in plot_subcommand. "function" is absent because
  // function_curves evaluates its words over its own samples.
  static const char* const kList[] = {"line",  "spline", "polygon", "curve",   "shape",
                                      "rectangle", "arc", "dot",    "square",  "caro",
                                      "plus",  "cross",  "triangle", "errorbar", "fit", "scale"};
  for (const char* s : kList)
    if (sub == s) return true;
  return false;
}

bool plot_evaluate(const std::string& sub, const Words& words, int count, PlotColumns& cols) {
  const GrafData& g = grafdata;
  cols.rows = g.ndat;
  // At least one column exists even without words, and arc gets room for the defaults that arcs
  // fills in.
  cols.ncol = sub == "arc" ? 6 : std::max(count, 1);
  cols.data.assign(static_cast<size_t>(cols.rows) * cols.ncol, 0.0);
  // One more than the curves, for x in table column 0. With 150 curves nvar is 100, and the names
  // end at y99.
  const int nvar = std::min(g.ncrv, kMaxNamedColumn) + 1;
  std::vector<std::string> names(nvar);
  std::vector<int> types(nvar, kTypReal);
  names[0].assign(1, 'x');
  for (int j = 1; j < nvar; ++j) {
    names[j].assign(1, 'y');
    names[j] += intstr(j);
  }
  const int ld = g.ydat.extent(1);
  // The second test stops an arc command with more than six words from writing past its columns;
  // arcs then refuses the count.
  for (int k = 1; k <= count && k <= cols.ncol; ++k) {
    int flag;
    rmeva(rtrim(words[k - 1]), names, nvar, nullptr, g.ydat.data(), nullptr, types.data(), ld,
          g.ndat, cols.col(k), flag);
    if (flag != 0) {
      illegal_expression(words[k - 1]);
      return false;
    }
  }
  return true;
}

void plot_subcommand(const std::string& sub, Words& words, int& count, PlotColumns* cols,
                     const std::string& axis, bool exact) {
  // An unmatched name ends in marks, so a new sub-command needs its test before the last else, and
  // an entry in plot_listsub if it works on columns.
  if (sub == "line" || sub == "spline" || sub == "polygon" || sub == "curve" || sub == "shape")
    lines(sub, words, count, cols);
  else if (sub == "function") function_curves(words, count);
  else if (sub == "rectangle") rectangles(words, count, cols);
  else if (sub == "arc") arcs(words, count, cols);
  else if (sub == "errorbar") errorbars(words, count, cols);
  else if (sub == "fit") fit(count, cols);
  else if (sub == "scale") scale(count, cols, axis, exact);
  else if (sub == "text") text(words, count);
  else if (sub == "label") label(words, count);
  else if (sub == "layout") layout(words, count);
  else if (sub == "frame") frame(words, count);
  else marks(sub, words, count, cols);
}
