// Driver words that reach the plot layer's operations directly, with names
// and values the plot command never passes.
#include "tests/driver/plot_words.h"

#include "mervol/messages.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_set.h"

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
