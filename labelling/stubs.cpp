// Handlers not built yet: each reports that the command is not available.
// An implemented handler removes its line here.
#include "labelling/commands.h"
#include "mervol/messages.h"
namespace { void notyet(const char* w) { errmsg(std::string("Command ") + strq(w) + " is not available yet."); } }
void scorethis(Words&, int&, int) { notyet("scorethis"); }
void showwhatsleft(Words&, int&, int) { notyet("showwhatsleft"); }
void addbatch(Words&, int&, int) { notyet("addbatch"); }
void optimiselabeling(Words&, int&, int) { notyet("optimiselabeling"); }
void copyschedule(Words&, int&, int) { notyet("copyschedule"); }
void modifypair(Words&, int&, int) { notyet("modifypair"); }
void removepair(Words&, int&, int) { notyet("removepair"); }
void set_allowed_dupes(Words&, int&, int) { notyet("set_allowed_dupes"); }
void writesession(Words&, int&, int) { notyet("writesession"); }
void readsession(Words&, int&, int) { notyet("readsession"); }
void addpairtobatch(Words&, int&, int) { notyet("addpairtobatch"); }
void showbatch(Words&, int&, int) { notyet("showbatch"); }
void remove_unused_pairs(Words&, int&, int) { notyet("remove_unused_pairs"); }
void create_color_schedule(Words&, int&, int) { notyet("create_color_schedule"); }
void makefulllabeled(Words&, int&, int) { notyet("makefulllabeled"); }
void set_pair_class(Words&, int&, int) { notyet("set_pair_class"); }
void show_pair_classes(Words&, int&, int) { notyet("show_pair_classes"); }
void fastsched(Words&, int&, int) { notyet("fastsched"); }
void set_price(Words&, int&, int) { notyet("set_price"); }
void test_duomark(Words&, int&, int) { notyet("test_duomark"); }
void score_test::score_test_ov(Words&, int&) { notyet("score_test_ov"); }
