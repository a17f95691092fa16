// The built-in commands help, type, readline, remove, sleep, cd/chdir and
// system.
#include "mervol/builtin_cmds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "mervol/cycle.h"
#include "mervol/expr.h"
#include "mervol/messages.h"
#include "mervol/mervoldata.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"

namespace {

// Carries out the interpreter's built-in commands for help, showing macros, reading files line by
// line, removing files, pausing, changing directory and running shell commands. Help turns the
// words into a topic and tries the topics index, then a macro file found through the variable
// path, and finally a search of the index lines. The files opened by cmdrln stay open between
// calls in g_rln, which rlnclose and rlnnames share. Wrong parameters are reported with errmsg and
// the command returns without doing its work.
constexpr int kLineLen = 400;

using textutil::ltrim;
using textutil::rtrim;

// True for a directory as well as a plain file, since only the success of stat counts.
bool exists(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0;
}

// Reads one line without its line end (and a carriage return before it),
// cut to 400 characters.
bool readline400(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // The carriage return goes before the cut, so it does not use up one of the 400 characters.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLineLen) line.resize(kLineLen);
  return true;
}

void show(const std::string& text) {
  std::string t = rtrim(text);
  putlin(2, t.empty() ? std::string(" ") : strp(t));
}

void blankline() { putlin(2, " "); }

// Position of the first " - " in the line, npos when none.
size_t dashpos(const std::string& line) { return line.find(" - "); }

// The line without a group prefix: the text after a ":" that stands before
// the first " - ", left-justified.
std::string nogroup(const std::string& line) {
  // "Files: read - reads a file" becomes "read - reads a file". In "read - syntax: read NAME" the
  // colon stands after the dash, so it belongs to the description and the line stays whole.
  size_t d = dashpos(line), c = line.find(':');
  if (c != std::string::npos && (d == std::string::npos || c < d)) return ltrim(line.substr(c + 1));
  return line;
}

// Directories of the variable `path` in order; false when it is undefined.
bool pathdirs(std::vector<std::string>& dirs) {
  std::string value;
  if (!getvar("path", value)) return false;
  size_t pos = 0;
  for (;;) {
    size_t comma = value.find(',', pos);
    std::string e = ltrim(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    e = rtrim(e);
    // Empty entries are dropped, so "a, b,,c" gives a, b and c. A defined but blank variable gives
    // no directories and still returns true.
    if (!e.empty()) dirs.push_back(e);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

// The macro file for `word` found through `path`, blank when none.
std::string findmacro(const std::string& word) {
  std::vector<std::string> dirs;
  if (!pathdirs(dirs)) return std::string();
  // The order of path decides: the first directory that holds the file wins.
  for (const std::string& d : dirs) {
    std::string f = d + "/" + word + vardata::extnsn;
    if (exists(f)) return f;
  }
  return std::string();
}

// A word with one of these characters is taken as a file path and is not searched for through
// path.
bool dirname_like(const std::string& s) { return s.find_first_of("/]") != std::string::npos; }

// Shows the "## " comment lines of a macro file; false when nothing shown.
bool showmacro(const std::string& file, bool check) {
  if (check) chknam(file);
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  bool any = false;
  while (readline400(in, line)) {
    if (line.compare(0, 3, "## ") != 0) continue;
    std::string text = line.substr(3);
    // The opening blank line waits for the first "## " line, so a macro without such lines prints
    // nothing and the caller can go on to another source of help. Only that first line loses its
    // group prefix.
    if (!any) {
      blankline();
      text = nogroup(text);
    }
    show(text);
    any = true;
  }
  if (any) blankline();
  return any;
}

// Finds help in two directions: find looks up one topic and falls back on list, and list hands a
// single hit back to find. The fromwords flag ends this exchange, because a topic that came from
// list gives an error instead of another listing.
class Help {
 public:
  explicit Help(const std::string& hlpdir) : dir_(rtrim(hlpdir)) {}

  void run(const Words& par, int count) {
    if (count == 0) {
      list(Words(), 0, std::string());
      return;
    }
    std::string topic;
    // "help read label" asks for the topic read_label; entryname puts underscores into the index
    // names in the same way, so the two can be compared.
    for (int i = 0; i < count; ++i) topic.append(i ? "_" : "").append(rtrim(par[i]));
    find(topic, true, par, count);
  }

 private:
  std::string topics() const { return dir_ + "/topics"; }

  // Shows the help for the topic; `fromwords` tells whether it came from the
  // user's words (else from a single match of the listing).
  void find(const std::string& topic, bool fromwords, const Words& par, int count) {
    if (!shown(topic)) {
      if (fromwords)
        list(par, count, topic);
      else
        errmsg("Help topics list is not up to date.");
    }
  }

  // True means the request has been dealt with, which includes the case of a missing index. The
  // message has then been given, and find must not go on to list, which would give it again.
  bool shown(const std::string& topic) {
    if (dirname_like(topic)) return showmacro(topic + vardata::extnsn, true);
    if (!exists(topics())) {
      errmsg("Help topics list cannot be opened.");
      return true;
    }
    std::ifstream in(topics());
    if (!in) return false;
    std::string line;
    const std::string ext = vardata::extnsn + " ";
    while (readline400(in, line)) {
      size_t bar = line.rfind('|');
      if (bar == std::string::npos) continue;
      // An entry whose file part holds the macro extension followed by a space is passed over
      // here; findmacro below looks for the topic through path instead.
      if (line.find(ext, bar) != std::string::npos) continue;
      if (entryname(line) != topic) continue;
      // The topic "topics" has the group prefix taken off every line, since that file is itself a
      // list of grouped entries; other files lose it on the first line only.
      return showfile(dir_ + "/" + ltrim(rtrim(line.substr(bar + 1))), topic == "topics");
    }
    const std::string f = findmacro(topic);
    return !f.empty() && showmacro(f, false);
  }

  static std::string entryname(const std::string& line) {
    size_t d = dashpos(line), c = line.find(':');
    size_t from = c != std::string::npos && (d == std::string::npos || c < d) ? c + 1 : 0;
    // The name is what stands between the group's colon and the first " - ": "Files: read label -
    // Reads labels" gives read_label.
    std::string name = rtrim(ltrim(line.substr(from, d == std::string::npos ? std::string::npos : d - from)));
    for (char& ch : name)
      if (ch == ' ') ch = '_';
    return name;
  }

  static bool showfile(const std::string& file, bool allgroups) {
    std::ifstream in(file);
    if (!in) return false;
    blankline();
    std::string line;
    bool first = true;
    while (readline400(in, line)) {
      show(first || allgroups ? nogroup(line) : line);
      first = false;
    }
    blankline();
    return true;
  }

  // Group of a line: the letters before a ":" that stands before the first
  // " - "; the line loses that prefix.
  static std::string group(std::string& line) {
    size_t d = dashpos(line), c = line.find(':');
    if (c == std::string::npos || (d != std::string::npos && c > d)) return std::string();
    std::string g = line.substr(0, c);
    line = ltrim(line.substr(c + 1));
    auto isletter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
    // Cuts everything but letters from both ends, so a group written "1. Files" is shown as
    // "Files". Characters between the first and last letter stay.
    size_t b = 0, e = g.size();
    while (b < e && !isletter(g[b])) ++b;
    while (e > b && !isletter(g[e - 1])) --e;
    return g.substr(b, e - b);
  }

  // Lists the topics whose lines contain every word.
  void list(const Words& par, int count, const std::string& topic) {
    std::ifstream in;
    if (exists(topics())) in.open(topics());
    if (!in.is_open()) {
      errmsg("Help topics list cannot be opened.");
      return;
    }
    int selected = 0;
    std::string firstline, firstgroup, firsttopic, prevgroup;
    std::string line;
    while (readline400(in, line)) {
      size_t bar = line.rfind('|');
      // Words are sought only in the text before the last bar, so the name of the help file cannot
      // produce a hit. A line without a bar becomes empty.
      line = bar == std::string::npos ? std::string() : line.substr(0, bar);
      bool all = true;
      // Every word must occur somewhere in the line, as a substring and with the same case.
      // Without words each line passes, which is how plain "help" lists all topics.
      for (int i = 0; i < count && all; ++i) all = line.find(rtrim(par[i])) != std::string::npos;
      if (!all) continue;
      std::string g = group(line);
      size_t d = dashpos(line);
      // Lines up the descriptions: a dash part found at position 4 gets 8 more spaces and starts
      // at 12. Names that reach position 11 or beyond are left alone.
      if (d != std::string::npos && d < 11) line = line.substr(0, d) + std::string(12 - d, ' ') + line.substr(d);
      ++selected;
      // The first hit is held back, because a single hit leads to its help text and not to a list
      // of one line.
      if (selected == 1) {
        firstline = line;
        firstgroup = g;
        size_t end = dashpos(line);
        size_t comma = line.find(',');
        if (comma != std::string::npos && (end == std::string::npos || comma < end)) end = comma;
        // The topic ends at the first comma or " - ", whichever comes first. Trimming removes the
        // padding added above, which would otherwise turn into underscores.
        firsttopic = rtrim(line.substr(0, end));
        for (char& ch : firsttopic)
          if (static_cast<unsigned char>(ch) <= 32) ch = '_';
        prevgroup = g;
        continue;
      }
      // A second hit makes this a list, so the heading and the line held back are printed now,
      // before the current one.
      if (selected == 2) {
        putlin(2, "Help topics:");
        if (!firstgroup.empty()) {
          blankline();
          show(firstgroup);
        }
        show(firstline);
      }
      // prevgroup was set by the first hit, so the second line gets a group heading only when its
      // group differs.
      if (g != prevgroup) {
        blankline();
        if (!g.empty()) show(g);
      }
      show(line);
      prevgroup = g;
    }
    // Closed before find opens the same index again.
    in.close();
    if (selected == 0)
      errmsg("No help about the topic " + strq(topic) + ".@/\"help\" alone lists the topics; \"help WORD\" lists those whose line holds the word.");
    else if (selected == 1)
      find(firsttopic, false, par, count);
  }

  std::string dir_;
};

// Files that readline holds open, by unit 32..39.
struct RlnFile {
  std::string name;
  std::unique_ptr<std::ifstream> in;
};
// Indexed directly by unit number, so entries 0 to 31 stay unused. A null stream marks a unit as
// free.
RlnFile g_rln[40];

bool onecount(int count) {
  if (count == 1) return true;
  errmsg("Illegal number of parameters.");
  return false;
}

}  // namespace

void cmdhlp(Words& par, int& count, const std::string& hlpdir) {
  if (vardata::iunit >= 30) {
    errmsg("Too many open files.");
    return;
  }
  Help(hlpdir).run(par, count);
}

// Returns the group as written in the index, without the letter trimming of Help::group. The name
// is compared with its spaces kept, unlike in entryname. The result is empty when the index cannot
// be opened or the topic has no group.
std::string helpgroup(const std::string& topic, const std::string& hlpdir) {
  std::ifstream in(rtrim(hlpdir) + "/topics");
  std::string line;
  while (in && readline400(in, line)) {
    size_t bar = line.rfind('|');
    if (bar == std::string::npos) continue;
    line.resize(bar);
    size_t d = dashpos(line), c = line.find(':');
    if (c == std::string::npos || (d != std::string::npos && c > d)) continue;
    std::string name = rtrim(ltrim(line.substr(c + 1, d == std::string::npos ? std::string::npos : d - c - 1)));
    if (name == topic) return rtrim(ltrim(line.substr(0, c)));
  }
  return std::string();
}

std::string drivernote(const std::string& word, const std::string& hlpdir) {
  const std::string w = rtrim(word);
  // An unknown word has an empty group, which does not begin with "Driver" either, so it gets no
  // note.
  if (w.empty() || helpgroup(w, hlpdir).compare(0, 6, "Driver") != 0) return std::string();
  return "\"" + w + "\" is a word of the test driver: start build/release/tests/duomark_driver to use it (\"help " + w +
         "\" shows it).";
}

void cmdtyp(Words& par, int& count) {
  if (!onecount(count)) return;
  const std::string word = rtrim(par[0]);
  // Runs from the newest entry to the oldest, so the latest definition of a name is the one shown.
  // Definitions in memory come before macro files and need no free file unit.
  for (size_t i = cyc.subs.size(); i-- > 0;) {
    const SubDef& d = cyc.subs[i];
    if (rtrim(d.name) != word) continue;
    // Level 10 is headed "command", level 11 "subroutine".
    putlin(2, (d.level < 11 ? "command " : "subroutine ") + strp(d.name));
    for (const std::string& l : d.lines) show(l);
    putlin(2, "end");
    return;
  }
  std::string file;
  if (dirname_like(word)) {
    file = word + vardata::extnsn;
    if (!exists(file)) {
      errmsg("Macro file " + strq(file) + " cannot be opened.");
      return;
    }
  } else {
    file = findmacro(word);
    if (file.empty()) {
      errmsg("No such macro or subroutine.");
      return;
    }
  }
  if (vardata::iunit >= 30) {
    errmsg("Too many open macro files.");
    return;
  }
  chknam(file);
  std::ifstream in(file);
  if (!in) {
    errmsg("Macro file " + strq(file) + " cannot be opened.");
    return;
  }
  // Every line whole: one too long to run is shown as it stands.
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    show(line);
  }
}

// Reads the next line of a file into a variable. The first call with a name opens the file, and
// later calls go on in the same stream until "close" or the end of the file, after which the name
// starts again at line one. rlunit belongs to the caller and is never below the highest unit that
// this command has open.
void cmdrln(Words& par, int& count, int& rlunit) {
  if (count < 1 || count > 3) {
    errmsg("Illegal number of parameters.");
    return;
  }
  bool close = false;
  if (count == 3) {
    if (rtrim(par[2]) != "close") {
      errmsg("Illegal parameter " + strq(rtrim(par[2])) + ".");
      return;
    }
    close = true;
  }
  const std::string name = rtrim(par[0]);
  int unit = 0;
  for (int u = 32; u <= 39; ++u)
    if (g_rln[u].in && g_rln[u].name == name) unit = u;
  if (unit == 0) {
    // Takes the lowest free unit. With 32 and 34 open and rlunit at 34 it is 33; with 32 to 34 all
    // open it is 35.
    if (rlunit < 32) {
      unit = 32;
    } else {
      for (int u = 32; u <= rlunit && unit == 0; ++u)
        if (!g_rln[u].in) unit = u;
      if (unit == 0) unit = rlunit + 1;
    }
    // Units 32 to 39 allow eight files at a time.
    if (unit > 39) {
      errmsg("Too many open files.");
      return;
    }
    chknam(name);
    auto in = std::make_unique<std::ifstream>(name);
    if (!*in) {
      errmsg("File " + strq(name) + " cannot be opened.");
      return;
    }
    // The table and rlunit change only after the file has opened, so a failed open leaves both as
    // they were.
    rlunit = std::max(rlunit, unit);
    g_rln[unit].name = name;
    g_rln[unit].in = std::move(in);
  }
  std::string line;
  std::ifstream& in = *g_rln[unit].in;
  if (!readline400(in, line)) {
    if (in.bad()) {
      errmsg("File " + strq(name) + " cannot be opened.");
      return;
    }
    // At the end of the file the variable receives the text EOF and the unit is released, with or
    // without "close".
    line = "EOF";
    close = true;
  }
  // With the file name alone the line is read and dropped, which skips it.
  if (count >= 2) setvar(rtrim(par[1]), line, 0);
  if (close) {
    g_rln[unit].in.reset();
    g_rln[unit].name.clear();
    // Goes down by one even if the unit below is free already; the search for a free unit starts
    // at 32 and still finds it.
    if (unit == rlunit) --rlunit;
  }
}

// The caller's rlunit is not changed here. The next cmdrln still starts at unit 32, because it
// looks for a free entry first.
void rlnclose() {
  for (auto& f : g_rln) {
    f.in.reset();
    f.name.clear();
  }
}

std::vector<std::string> rlnnames() {
  std::vector<std::string> names;
  for (const auto& f : g_rln)
    if (f.in) names.push_back(f.name);
  return names;
}

void cmdrem(Words& par, int& count) {
  if (count < 1) {
    errmsg("Missing parameter.");
    return;
  }
  for (int i = 0; i < count; ++i) {
    const std::string name = rtrim(par[i]);
    // A file that does not exist is passed over without a message, so removing it twice is no
    // error.
    if (!exists(name)) continue;
    chknam(name);
    // The first failure ends the command: files before it are gone, those after it are untouched.
    if (iremove(name) != 0) {
      errmsg("Cannot remove file " + strq(name) + ".");
      return;
    }
  }
}

void cmdslp(Words& par, int& count) {
  if (!onecount(count)) return;
  int flag = 0;
  // The parameter may be an expression; ieva reports one it cannot evaluate through flag.
  int secs = ieva(rtrim(par[0]), flag);
  if (flag != 0) {
    errmsg("Illegal expression " + strq(rtrim(par[0])) + ".");
    return;
  }
  uxslip(secs);
}

void cmdcd(Words& par, int& count) {
  if (!onecount(count)) return;
  if (ichdir(rtrim(par[0])) != 0) errmsg("Cannot change to directory " + strq(rtrim(par[0])) + ".");
}

void cmdsys(Words& par, int& count) {
  if (mervoldata.safe) fatmsg("Illegal system call in restriced mode.");
  std::string line;
  if (count > 0) {
    line = rtrim(par[0]);
    // Stops adding words once the line has 400 characters; the last word added may run past that
    // and is cut below.
    for (int i = 1; i < count && line.size() <= 399; ++i) line.append(" ").append(rtrim(par[i]));
    if (line.size() > kLineLen) line.resize(kLineLen);
  } else {
    std::string shell = rtrim(ugtenv("SHELL"));
    // "exec " takes 5 characters, so 395 for the shell keep the line within 400.
    if (shell.size() > 395) shell.resize(395);
    // Without words an interactive shell is started, sh when SHELL is empty. The exec lets it
    // replace the shell that runs the line.
    line = "exec " + (shell.empty() ? std::string("sh") : shell);
  }
  isystm(line);
}
