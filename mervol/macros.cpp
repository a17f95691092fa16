// Macro levels (start and end, local variables, parameter variables), macro
// files found through `path`, and the in-memory command store.
#include "mervol/macros.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "mervol/builtin_cmds.h"
#include "mervol/control.h"
#include "mervol/cycle.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/special.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"

using cycle::ltrim;
using cycle::rtrim;

namespace {

bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the new level's block of stored lines start after the caller's.
void startblock(int u) {
  // Cuts off lines left by an ended macro at this depth: laslnr is the index of the caller's last
  // line, so with 7 there the store shrinks to 8 entries and the new level's first line gets index
  // 8.
  cyc.maclin.resize(cyc.lev[u - 1].laslnr + 1);
  cyc.lev[u].laslnr = cyc.lev[u - 1].laslnr;
}

void addline(int u, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  cyc.maclin.push_back(std::move(line));
  cyc.lev[u].laslnr = static_cast<int>(cyc.maclin.size()) - 1;
}

}  // namespace

bool macbeg(const Words& par, int count) {
  if (vardata::iunit >= vardata::kMaxUnit) {
    errmsg("Too many open macro files.");
    return false;
  }
  int u = vardata::iunit + 1;
  InputLevel& l = cyc.lev[u];
  cyc.declar = true;
  l.nifbeg = cyc.nif;
  l.lopbeg = cyc.nloop;
  l.lnr = 0;
  l.linbuf.clear();
  // The sign carries closit: unit 12 with the flag set is kept as -12. turn() takes the absolute
  // value as the unit, and macend() reads the flag back from the sign.
  l.macred = cyc.closit ? -mervoldata.iured : mervoldata.iured;
  l.npar = count;
  // Taken before nparam and p1, p2, ... are created, so that they count among the new level's
  // locals.
  vardata::nlvar[u] = vardata::nvar + 1;
  newlocal("nparam", std::to_string(count));
  for (int i = 0; i < count; ++i) newlocal(std::string("p").append(std::to_string(i + 1)), par[i]);
  vardata::iunit = u;
  startblock(u);
  return true;
}

void macend(bool all) {
  int u = vardata::iunit;
  // v is the level that stays; everything above it is undone in one go, so block and loop depths
  // come from level v + 1, the outermost one ended.
  int v = all ? vardata::kTerm : std::max(u - 1, vardata::kTerm);
  if (u <= vardata::kTerm) stopit(0);
  while (!cyc.subs.empty() && cyc.subs.back().level > v) cyc.subs.pop_back();
  droplocals(v + 1);
  cyc.nif = cyc.lev[v + 1].nifbeg;
  cyc.nloop = cyc.lev[v + 1].lopbeg;
  cyc.mif = cyc.mloop = 0;
  cyc.going = false;
  // The level ended inside a parallel loop: a pass leaves through childexit() instead of running
  // on into the caller's lines.
  if (cyc.nloop < mervoldata.iploop) {
    if (cyc.ipid == 0 || loopdata.contchild) childexit();
    mervoldata.iploop = 0;
  }
  cyc.closit = cyc.lev[u].macred < 0;
  vardata::iunit = v;
  // Comes last, once the level's locals are dropped and iunit is the caller's.
  for (const char* n : {"echo", "timing", "prompt", "protocol", "info"}) update(n);
}

// A word with "/" or "]" is used as a path itself; any other is looked for only in the directories
// of `path`, where the first hit wins. The file is opened before macbeg(), so a failed open leaves
// the levels unchanged.
void runfile(const std::string& word, const Words& par, int count) {
  const std::string& ext = vardata::extnsn;
  std::string file;
  if (word.find_first_of("/]") != std::string::npos) {
    if (exists(word + ext)) file = word;
  } else {
    std::string path;
    if (getvar("path", path)) {
      size_t from = 0;
      while (file.empty() && from <= path.size()) {
        size_t comma = path.find(',', from);
        if (comma == std::string::npos) comma = path.size();
        std::string dir = rtrim(ltrim(path.substr(from, comma - from)));
        if (!dir.empty() && exists(dir + "/" + word + ext)) file = dir + "/" + word;
        // The last entry sets this to path.size() + 1, which ends the loop; for "a, b" it goes 0,
        // 2, 5.
        from = comma + 1;
      }
    }
  }
  if (file.empty()) {
    const std::string note = drivernote(word, cyc.hlpdir);
    errmsg("Illegal command " + strq(word) + "." + (note.empty() ? "" : "@/" + note));
    return;
  }
  std::string name = file + ext;
  if (vardata::iunit < vardata::kMaxUnit) chknam(name);
  std::ifstream in(name);
  if (!in) {
    errmsg("Macro file \"" + strp(name) + "\" cannot be opened.");
    return;
  }
  if (!macbeg(par, count)) return;
  int u = vardata::iunit;
  vardata::filnam[u] = file;
  std::string line;
  while (std::getline(in, line)) addline(u, line);
  if (in.bad()) errmsg("Macro file \"" + strp(name) + "\" cannot be loaded.");
}

void cmdsub(const std::string& cmd, const Words& par, int count) {
  if (cmd == "command" && count == 0) {
    if (cyc.subs.empty()) {
      putlin(2, "No user-defined commands.");
      return;
    }
    putlin(2, "User-defined commands:");
    std::vector<size_t> shown;
    size_t w = 0;
    // A name defined again later is hidden, since runsub() takes the last one: of a, b, a the
    // entries 1 and 2 are shown.
    for (size_t i = 0; i < cyc.subs.size(); ++i) {
      bool hidden = false;
      for (size_t j = i + 1; j < cyc.subs.size(); ++j)
        if (cyc.subs[j].name == cyc.subs[i].name) hidden = true;
      if (hidden) continue;
      shown.push_back(i);
      w = std::max(w, cyc.subs[i].name.size());
    }
    for (size_t i : shown)
      putlin(2, strn(cyc.subs[i].name, -static_cast<int>(w)) + " from macro " + strq(cyc.subs[i].source));
    return;
  }
  if (vardata::iunit <= vardata::kTerm) {
    errmsg("Subroutines are only allowed in macros.");
    return;
  }
  if (count == 0) {
    errmsg("Illegal number of parameters.");
    return;
  }
  cyc.def = SubDef();
  cyc.def.name = rtrim(par[0]);
  // Further words become the body's first line: `command f x y` stores "parameter x y", which runs
  // at each call.
  if (count > 1) {
    std::string p = "parameter";
    for (int i = 1; i < count; ++i) p += " " + par[i];
    cyc.def.lines.push_back(p);
  }
  // A subroutine carries the level that defines it and goes when macend() ends that level; a
  // command outlives the macros.
  cyc.def.level = cmd == "subroutine" ? vardata::iunit : vardata::kTerm;
  cyc.def.source = vardata::filnam[vardata::iunit];
  cyc.loadin = true;
  cyc.nsulev = 0;
}

// The trimmed copy without its comment serves only to recognize words; the body keeps the line as
// written.
void loadln(const std::string& line) {
  std::string copy = ltrim(line);
  size_t hash = copy.find('#');
  if (hash != std::string::npos) copy.resize(hash);
  copy = rtrim(copy);
  if (copy == "end" && cyc.nsulev < 1) {
    if (cyc.def.level > vardata::kTerm) {
      cyc.subs.push_back(std::move(cyc.def));
    } else {
      // Commands go before all subroutines, because macend() pops from the back and stops at the
      // first entry whose level stays.
      size_t pos = 0;
      while (pos < cyc.subs.size() && cyc.subs[pos].level <= vardata::kTerm) ++pos;
      cyc.subs.insert(cyc.subs.begin() + static_cast<long>(pos), std::move(cyc.def));
    }
    cyc.def = SubDef();
    cyc.loadin = false;
    return;
  }
  cyc.def.lines.push_back(line);
  // Counts nested definitions, so that an inner "end" is stored in the body and only the matching
  // outer one closes it.
  if (copy.compare(0, 10, "subroutine") == 0 || copy.compare(0, 7, "command") == 0) ++cyc.nsulev;
  if (copy == "end" && cyc.nsulev > 0) --cyc.nsulev;
}

bool runsub(const std::string& word, const Words& par, int count) {
  for (size_t i = cyc.subs.size(); i-- > 0;) {
    if (cyc.subs[i].name != word) continue;
    SubDef d = cyc.subs[i];
    // Still true, as the name was found and macbeg() has reported the error.
    if (!macbeg(par, count)) return true;
    int u = vardata::iunit;
    vardata::filnam[u] = d.source + ":" + word;
    for (const std::string& l : d.lines) addline(u, l);
    return true;
  }
  return false;
}
