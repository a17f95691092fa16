// The duomark command (also countuniquepairs), which runs the schedule
// search, and samplehelp, the short list of labelling commands.
#include <string>

#include "labelling/commands.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/quantities.h"

namespace {

// 2 to the power 20, less 1: the lowest 20 bits set, one for each sample.
constexpr int kAllSamples = 1048575;

// The option spec, built from its seven pieces with their trailing blanks
// removed, as the command has always built it.
std::string duomarkspec() {
  // Each piece after the first begins with a blank. That blank parts the options once the trailing
  // ones are cut, so a new piece needs it too.
  const std::string pieces[] = {"iterations=@i=-1 seedvar=@i=0 ",
                          " cutoff=@i=15 dupes=" + quantity::optionint(quantity::kDuplicates) + "=1 multipair=@i=1",
                          " filename=*=NO accept_prob=@r=0.4 ",
                          " priceweight=@i=0 scoreweight=@i=1 fillweight=@i=1 ",
                          " maxpeaks=@i=500 ",
                          " helpme noban ",
                          " satout"};
  std::string spec;
  for (const std::string& p : pieces) {
    std::string s = p;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    spec += s;
  }
  return spec;
}

// Sample mask of a cutoff: every sample (20) when the cutoff is negative or
// above 20, since the codes reach only 20 samples.
int samplemask(int cutoff) {
  // Tested before the shift, which is undefined for a negative count or one as wide as an int.
  // Otherwise the lowest bits are set: cutoff 3 gives 7, 20 gives the full mask, and 0 gives 0,
  // which allows no sample.
  if (cutoff < 0 || cutoff > 20) return kAllSamples;
  return (1 << cutoff) - 1;
}

}  // namespace

void countuniquepairs(Words& par, int& count, int /*len*/) {
  if (count >= 1) putlin(2, strp(par[0]));
  params(par, count, duomarkspec());
  // Help ends the command before any search is started.
  if (option("helpme")) {
    putlin(2, "set userandom to positive for mcmc and -9 for conn opti ");
    putlin(2, "Set cutoff to the max number of samples");
    return;
  }
  int iterations = iparam("iterations");
  int seedvar = iparam("seedvar");
  const int cutoff = iparam("cutoff");
  int mask = samplemask(cutoff);
  // Both warnings leave the command running. They are held back after a parse error, since the
  // cutoff would then not be the one the user gave.
  if (!haverr() && cutoff == 0)
    wrnmsg("cutoff=0 allows no sample: every pair is left out. Give the number of samples, 1 to 20.");
  else if (!haverr() && (cutoff < 0 || cutoff > 20))
    wrnmsg("cutoff=" + intp(cutoff) + ": 20 samples are the most; all 20 may be used.");
  uniquepairs::dupesmat dupes;
  // One limit for the whole matrix: the option makes no difference between pairs.
  dupes.fill(iparam("dupes"));
  int multipair = iparam("multipair");
  float accept_prob = (float)rparam("accept_prob");
  bool noban = option("noban");
  int priceweight = iparam("priceweight");
  int scoreweight = iparam("scoreweight");
  int fillweight = iparam("fillweight");
  int maxpeaks = iparam("maxpeaks");
  std::string name = getpar("filename");
  chknam(name);
  putlin(2, "Filename used by count  " + strq(name));
  // The options above are read without a check of their own; this test keeps undefined values from
  // reaching the search.
  if (haverr()) return;
  int seed = seedvar;
  // A seedvar of 0 asks for a seed from the clock, by the same formula as seed_init_time: 10:20:30
  // gives 10 + 20 + 54235 * 30 = 1627080. Any other value is used as it is.
  if (seedvar == 0) {
    int h, m, s;
    uniquepairs::itime(h, m, s);
    seed = h + m + 54235 * s;
  }
  // Shows the seed in use, so that one taken from the clock can be given again as seedvar.
  plain::Line().i(seed).put();
  uniquepairs::timethis();
  uniquepairs::optimipairs(iterations, mask, dupes, multipair, seed, name, 100, accept_prob, noban,
                           priceweight, scoreweight, fillweight, maxpeaks);
  uniquepairs::timethis();
}

// Fixed text, not drawn from a command table: a renamed or new command has to be entered here by
// hand.
void samplehelp(Words&, int&, int) {
  plain::line("duomark - compute schedule ");
  plain::line("selectsample - select sample <nr> <rank> ");
  plain::line("readlabel - read a sample schedule");
  plain::line("showlabel - show labelschedules");
  plain::line("writelabel - write schedule to a file");
  plain::line("assignpairs - assign seq from a schedule ");
  plain::line("showrecipe - displays all amino acids in recipe form");
  plain::line("remove_unused_pairs - removes unused pairs from the schedule");
  plain::line("addbatch - adds pairs from the batch");
  plain::line("showwhatsleft - shows possible schednrs for a pair");
}
