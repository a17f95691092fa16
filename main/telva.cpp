// The main program: start-up, banner, the 84-slot command table and the
// dispatch loop.
#include "main/telva.h"

#include <algorithm>
#include <csignal>

#include "analysis/sysvars.h"
#include "assign/score.h"
#include "files/readcmd.h"
#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "mervol/builtin_cmds.h"
#include "mervol/messages.h"
#include "mervol/mervol.h"
#include "mervol/sysos.h"
#include "model/needs.h"
#include "model/keep.h"
#include "model/hooks.h"
#include "model/telvadata.h"
#include "peaks/atoms.h"
#include "restraints/acostt.h"
#include "restraints/kestal.h"
#include "orientation/oridata.h"
#include "orientation/rdcfile.h"
#include "orientation/pcsfile.h"
#include "structure/target.h"

namespace {

// Starts the program, then takes one command after another from the interpreter and runs the
// matching handler until the word is quit. telva calls telva_start once, which fills g_setup and
// registers the model's hooks, and then loops over telva_step. Since telva_step hands g_setup to
// the interpreter on every call, start-up has to come first. A word is tried as an exact name in
// both tables before icoman tries it as an abbreviation. A word that matches nothing sets flag,
// which the next interpreter call receives.
constexpr int kSlots = 84;
// The longest name in the table, output_labeling_html, has exactly 20 characters. A longer name
// needs a larger value here, since icoman rejects any word above this length.
constexpr int kNameLen = 20;

void score_test_handler(Words& par, int& count, int) { score_test::score_test_ov(par, count); }

std::string trim_right(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::vector<CommandSlot> make_table() {
  std::vector<CommandSlot> t(kSlots);
  // Slots count from 1 and the vector from 0, so slot 3 is stored in t[2]. A slot that is not set
  // keeps a blank word, and the lookups never match a blank.
  auto set = [&](int slot, const char* w, int req, Handler h) { t[slot - 1] = {w, req, h}; };
  set(3, "atoms", 1, atoms);
  set(10, "read", 0, readf);
  set(19, "library", 0, nullptr);
  set(24, "score", 1, scorefunction);
  set(34, "countuniquepairs", 1, countuniquepairs);
  set(42, "showuniquepairs", 1, showuniquepairs);
  set(47, "readlabel", 0, readlabel);
  set(48, "writelabel", 0, writelabel);
  set(49, "showlabel", 1, showlabel);
  set(51, "samplehelp", 0, samplehelp);
  set(53, "showsample", 0, showsample);
  set(54, "showrecipe", 0, showrecipe);
  set(55, "showaminoacids", 0, showaminoacids);
  set(56, "readstr", 0, readstr);
  set(57, "scorethis", 0, scorethis);
  set(58, "showwhatsleft", 0, showwhatsleft);
  set(59, "addbatch", 0, addbatch);
  set(60, "optimiselabeling", 0, optimiselabeling);
  set(61, "copyschedule", 0, copyschedule);
  set(62, "modifypair", 0, modifypair);
  set(63, "removepair", 0, removepair);
  set(64, "showpairs", 0, showpairs);
  set(65, "setdupes", 0, set_allowed_dupes);
  set(66, "writesession", 0, writesession);
  set(67, "readsession", 0, readsession);
  set(68, "addpairtobatch", 0, addpairtobatch);
  set(69, "showbatch", 0, showbatch);
  set(70, "remove_unused_pairs", 0, remove_unused_pairs);
  set(71, "create_color", 0, create_color_schedule);
  set(72, "makefulllabeled", 0, makefulllabeled);
  set(73, "setclass", 0, set_pair_class);
  set(74, "showclasses", 0, show_pair_classes);
  set(75, "output_labeling_html", 0, output_labeling_html);
  set(76, "showlabelmultiple", 0, showlabelmultiple);
  set(77, "fastsched", 0, fastsched);
  set(78, "duomark", 1, countuniquepairs);
  set(79, "setprice", 0, set_price);
  set(80, "test_duomark", 0, test_duomark);
  set(81, "score_test_ov", 0, score_test_handler);
  return t;
}

std::vector<std::string> names_of(const std::vector<CommandSlot>& table) {
  std::vector<std::string> names;
  names.reserve(table.size());
  // Blank names are kept, so that position i here is still slot i + 1 of the table.
  for (const auto& s : table) names.push_back(s.word);
  return names;
}

}  // namespace

const std::vector<CommandSlot>& command_table() {
  static const std::vector<CommandSlot> table = make_table();
  return table;
}

// Looks for names that begin with the word and remembers the first one. With the fixed table,
// "lib" gives 19, while "show" meets showuniquepairs (42) and then showlabel (49) and gives -1.
// "showlabel" returns 49 at once, because an exact name ends the search before showlabelmultiple
// is reached.
int icoman(const std::string& word, const std::vector<std::string>& names, int entrylen) {
  std::string w = trim_right(word);
  if (w.empty() || names.empty()) return 0;
  // A word longer than the permitted name length counts as unknown; it is not cut down to fit.
  if (static_cast<int>(w.size()) > entrylen) return 0;
  int remembered = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.compare(0, w.size(), w) != 0 || name.size() < w.size()) continue;
    bool exact = name.size() == w.size();
    if (remembered != 0 && !exact) return -1;
    remembered = static_cast<int>(i) + 1;
    if (exact) return remembered;
  }
  return remembered;
}

namespace {

// Slot (1..n) of the word when it equals a name, else 0.
int exact_slot(const std::string& word, const std::vector<std::string>& names) {
  // Unused slots have blank names, so an empty word has to be kept from matching one of them.
  std::string w = trim_right(word);
  for (size_t i = 0; i < names.size(); ++i)
    if (!w.empty() && names[i] == w) return static_cast<int>(i) + 1;
  return 0;
}

// The lines after "Ambiguous command": the commands the word begins, and
// where the word itself is a command (of the test driver).
std::string ambiguity(const std::string& word, const std::vector<std::string>& a, const std::vector<std::string>& b,
                      const std::string& hlpdir) {
  const std::string w = trim_right(word);
  std::vector<std::string> hits;
  // A name present in both tables is listed once, at its first place.
  for (const auto* names : {&a, &b})
    for (const std::string& n : *names)
      if (n.compare(0, w.size(), w) == 0 && std::find(hits.begin(), hits.end(), n) == hits.end()) hits.push_back(n);
  std::string text;
  // Three hits are joined as "a, b and c", two as "a and b".
  for (size_t i = 0; i < hits.size(); ++i)
    text += (i == 0 ? "" : i + 1 == hits.size() ? " and " : ", ") + hits[i];
  if (!text.empty()) text = "@/It begins " + text + ": type more of the one meant.";
  const std::string note = drivernote(w, hlpdir);
  return note.empty() ? text : text + "@/" + note;
}

// What every call of the interpreter is given.
struct Setup {
  // Filled once by telva_start and read by each telva_step.
  std::string ext = ".tlx", libdir, inifil, hlpdir;
};
Setup g_setup;

}  // namespace

void telva_start() {
  // A write past the file-size limit fails like a full disk, said naming
  // the file, instead of ending the session.
  std::signal(SIGXFSZ, SIG_IGN);
  // Taken whole: a directory cut short names another directory.
  std::string libdir = trim_right(ugtenv("TELVALIB"));
  telvadata.libdir = libdir;

  std::string inifil = trim_right(ugtenv("TELVAINIT"));
  // An empty TELVAINIT gives macro/init under the library directory, and a bare name such as "my"
  // gives macro/my there. A value holding a slash is used as it stands.
  if (inifil.empty())
    inifil = libdir + "/macro/init";
  else if (inifil.find('/') == std::string::npos)
    inifil = libdir + "/macro/" + inifil;
  g_setup.libdir = libdir;
  g_setup.inifil = inifil;
  g_setup.hlpdir = libdir + "/help/telva";

  std::string cmd;
  Words par(kMaxWords);
  int count = 0;
  int flag = 0;
  // The command and words of this first call are locals, so nothing returned in them reaches
  // telva_step, which has its own.
  mervol(flag, cmd, par, count, kMaxWords, g_setup.ext, g_setup.libdir, g_setup.inifil, g_setup.hlpdir);

  register_program_hooks();
  reglab(lab_inilab, lab_dstroylab);
  regkeep([] { return keepcopy(lab_labeldata); });
  regtarget();
  regoridata();
  regrdcfiles();
  regpcsfile();
  regacostt();
  regkestal();
  nulify();
  inivar();

  const std::string rule(67, '_');
  putlin(12, rule + "@/");
#if defined(__APPLE__)
  putlin(12, "DUOMARK 1.1 (apple)");
#else
  putlin(12, "DUOMARK 1.1 (intel)");
#endif
  putlin(12, "Combinatorial isotope-labelling design for protein NMR.");
  putlin(12, rule + "@/");
}

bool telva_step(const std::vector<CommandSlot>& table, const std::vector<CommandSlot>& first, int& flag) {
  // The previous command's words stay: an unknown word runs as a macro file
  // with them on the next call.
  static std::string cmd;
  static Words par(kMaxWords);
  static int count = 0;
  mervol(flag, cmd, par, count, kMaxWords, g_setup.ext, g_setup.libdir, g_setup.inifil, g_setup.hlpdir);
  const std::vector<std::string> first_names = names_of(first), names = names_of(table);
  const std::vector<CommandSlot>* tab = &first;
  int slot = exact_slot(cmd, first_names);
  // An exact word of either table wins before abbreviations are considered, so a full table name
  // still works when it is also the beginning of a driver word.
  if (slot == 0 && (slot = exact_slot(cmd, names)) != 0) tab = &table;
  if (slot == 0) {
    int in_first = icoman(cmd, first_names, kNameLen);
    int in_table = icoman(cmd, names, kNameLen);
    // A hit in both lists is ambiguous even if it is unique within each. Otherwise the one
    // non-zero result is taken, which may itself be -1.
    if (in_first != 0 && in_table != 0) {
      slot = -1;
    } else if (in_first != 0) {
      slot = in_first;
    } else {
      slot = in_table;
      tab = &table;
    }
  }
  if (slot == 0) {
    flag = 1;
  } else if (slot < 0) {
    errmsg("Ambiguous command " + strq(trim_right(cmd)) + "." +
           ambiguity(cmd, first_names, names, g_setup.hlpdir));
  } else {
    const CommandSlot& s = (*tab)[slot - 1];
    // The molecule check comes before the handler call, so handlers of slots with req 1 start with
    // nr above zero.
    if (s.req == 1 && telvadata.nr <= 0) {
      errmsg(std::string("No data present.@/") + kReadSequenceFirst);
    } else if (s.handler) {
      // A slot without a handler is a fatal error, except for library, which passes through here
      // with no action.
      s.handler(par, count, kWordLen);
    } else if (s.word != "library") {
      fatmsg("Cannot call command " + strq(s.word) + ".");
    }
  }
  // Tested only after the dispatch, so quit goes through the lookup like any other word.
  return trim_right(cmd) != "quit";
}

void telva(const std::vector<CommandSlot>& table, const std::vector<CommandSlot>& first) {
  telva_start();
  int flag = 0;
  while (telva_step(table, first, flag)) {
  }
  // telva is declared noreturn, so it relies on stopit not coming back.
  stopit(0);
}
