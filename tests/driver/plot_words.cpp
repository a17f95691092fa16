// Driver words that reach the plot layer's operations directly, with names
// and values the plot command never passes.
#include "tests/driver/plot_words.h"

#include "mervol/messages.h"
#include "mervol/plot_draw.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_set.h"
#include "mervol/plot_text.h"
#include "mervol/textutil.h"
#include "tests/driver/driverargs.h"

// Passes typed words almost straight to the plot layer, so unusual names and values reach it
// unfiltered. Each handler checks the word count before it touches par, converts numbers through
// the driver's argument readers, which report a bad word themselves, and calls the plot layer only
// when the conversions succeed.
void plotsetting(Words& par, int& count, int) {
  if (count != 3) {
    errmsg("Usage: plotsetting s|i|r|l name value");
    return;
  }
  const std::string& kind = par[0];
  const std::string& name = par[1];
  const std::string& value = par[2];
  const char* what = "plot parameter";
  if (kind == "s") {
    gsets(name, value);
  } else if (kind == "i") {
    int i;
    if (int_arg(value, name, i, what)) gseti(name, i);
  } else if (kind == "r") {
    double r;
    if (real_arg(value, name, r, what)) gsetr(name, r);
  } else if (kind == "l") {
    bool on;
    if (bool_arg(value, name, on, what)) gsetl(name, on);
  } else {
    errmsg("Usage: plotsetting s|i|r|l name value");
  }
}

void plotopen(Words& par, int& count, int) {
  if (count != 3) {
    errmsg("Usage: plotopen file format orientation");
    return;
  }
  gopen(par[0], par[1], par[2]);
}

// plottext x y word ...: the words joined by single blanks.
void plottext(Words& par, int& count, int) {
  if (count < 3) {
    errmsg("Usage: plottext x y text");
    return;
  }
  double x, y;
  // Evaluation stops at the first bad number, so one refused command gives one message.
  if (!real_arg(par[0], "x", x) || !real_arg(par[1], "y", y)) return;
  // par can hold more entries than count, so the copy ends at count and not at par.end(): with
  // count 5 it takes the three words par[2] to par[4].
  Words rest(par.begin() + 2, par.begin() + count);
  gtext(x, y, join(rest, count - 2));
}

// plotlabel axis position word ...: axis as the code 1, 2, -1 or -2.
void plotlabel(Words& par, int& count, int) {
  if (count < 3) {
    errmsg("Usage: plotlabel axis position text");
    return;
  }
  int axis;
  double position;
  if (!int_arg(par[0], "axis", axis) || !real_arg(par[1], "position", position)) return;
  Words rest(par.begin() + 2, par.begin() + count);
  glabel(axis, position, join(rest, count - 2));
}

void plotmark(Words& par, int& count, int) {
  if (count != 3) {
    errmsg("Usage: plotmark x y type");
    return;
  }
  double x, y;
  if (!real_arg(par[0], "x", x) || !real_arg(par[1], "y", y)) return;
  // The mark type goes on as typed, with no check here.
  gmark(x, y, par[2]);
}
