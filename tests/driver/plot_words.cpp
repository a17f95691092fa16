// Driver words that reach the plot layer's operations directly, with names
// and values the plot command never passes.
#include "tests/driver/plot_words.h"

#include "mervol/messages.h"
#include "mervol/plot_draw.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_set.h"
#include "mervol/plot_text.h"
#include "mervol/textutil.h"

void plotsetting(Words& par, int& count, int) {
  if (count != 3) {
    errmsg("Usage: plotsetting s|i|r|l name value");
    return;
  }
  const std::string& kind = par[0];
  const std::string& name = par[1];
  const std::string& value = par[2];
  if (kind == "s") gsets(name, value);
  else if (kind == "i") gseti(name, std::stoi(value));
  else if (kind == "r") gsetr(name, std::stod(value));
  else if (kind == "l") gsetl(name, value == "1");
  else errmsg("Usage: plotsetting s|i|r|l name value");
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
  Words rest(par.begin() + 2, par.begin() + count);
  gtext(std::stod(par[0]), std::stod(par[1]), join(rest, count - 2));
}

// plotlabel axis position word ...: axis as the code 1, 2, -1 or -2.
void plotlabel(Words& par, int& count, int) {
  if (count < 3) {
    errmsg("Usage: plotlabel axis position text");
    return;
  }
  Words rest(par.begin() + 2, par.begin() + count);
  glabel(std::stoi(par[0]), std::stod(par[1]), join(rest, count - 2));
}

void plotmark(Words& par, int& count, int) {
  if (count != 3) {
    errmsg("Usage: plotmark x y type");
    return;
  }
  gmark(std::stod(par[0]), std::stod(par[1]), par[2]);
}
