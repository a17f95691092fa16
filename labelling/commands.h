// Handlers of the labelling commands of the command table.
#pragma once
#include "mervol/words.h"

// The handlers in this list share one signature. Words and count are passed as non-const
// references, so a handler can change the caller's copy.
void countuniquepairs(Words& par, int& count, int len);
void showuniquepairs(Words& par, int& count, int len);
void readlabel(Words& par, int& count, int len);
void writelabel(Words& par, int& count, int len);
void showlabel(Words& par, int& count, int len);
void samplehelp(Words& par, int& count, int len);
void showsample(Words& par, int& count, int len);
void showrecipe(Words& par, int& count, int len);
void showaminoacids(Words& par, int& count, int len);
void readstr(Words& par, int& count, int len);
void scorethis(Words& par, int& count, int len);
void showwhatsleft(Words& par, int& count, int len);
void addbatch(Words& par, int& count, int len);
void optimiselabeling(Words& par, int& count, int len);
// A different function from uniquepairs::copyschedule, which copies one schedule into another;
// namespace and argument types keep them apart.
void copyschedule(Words& par, int& count, int len);
void modifypair(Words& par, int& count, int len);
void removepair(Words& par, int& count, int len);
void showpairs(Words& par, int& count, int len);
// A name left out stands for every type, so without names the whole table is set.
void set_allowed_dupes(Words& par, int& count, int len);
void writesession(Words& par, int& count, int len);
void readsession(Words& par, int& count, int len);
void addpairtobatch(Words& par, int& count, int len);
void showbatch(Words& par, int& count, int len);
void remove_unused_pairs(Words& par, int& count, int len);
void create_color_schedule(Words& par, int& count, int len);
void makefulllabeled(Words& par, int& count, int len);
// Stores the class in both orders of the pair, unlike set_allowed_dupes, which sets front and end
// as given.
void set_pair_class(Words& par, int& count, int len);
// Pairs of class 0 are not printed.
void show_pair_classes(Words& par, int& count, int len);
void output_labeling_html(Words& par, int& count, int len);
void showlabelmultiple(Words& par, int& count, int len);
void fastsched(Words& par, int& count, int len);
// Stores nothing for an unknown type, nor unless C13, N15 or BOTH is given.
void set_price(Words& par, int& count, int len);
void test_duomark(Words& par, int& count, int len);

namespace score_test {
// Self-tests of the peak-overlap scores.
void score_test_ov(Words& par, int& count);
}
