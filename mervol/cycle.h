// State of the command cycle shared by its phases: input levels and their
// stored macro lines, block and loop counters, jumps, questions, the current
// word list and the in-memory command store.
#pragma once
#include <string>
#include <vector>

#include "mervol/textutil.h"
#include "mervol/words.h"

// Per input level (10 terminal, 11..30 macro levels).
struct InputLevel {
  int lnr = 0;         // lines read so far
  int laslnr = 0;      // index in maclin of the level's last line
  std::string linbuf;  // pending text after a ";"
  int macred = 0;      // redirection unit at the level's start, negative: close it
  int nifbeg = 0;      // open if blocks at the level's start
  int lopbeg = 0;      // open loops at the level's start
  int npar = 0;        // number of parameter words the level was called with
};

// One in-memory command: its name, body lines, the level it belongs to (10
// for `command`, the macro level for `subroutine`) and the macro that made it.
struct SubDef {
  std::string name;
  std::vector<std::string> lines;
  int level = 10;
  std::string source;
};

struct CycleState {
  static constexpr int kLevels = 31;
  InputLevel lev[kLevels];
  std::vector<std::string> maclin{std::string()};  // 1-based macro line store

  // Block and loop state.
  int nif = 0, mif = 0;
  std::vector<bool> ifdone{false};  // 1-based per open if block
  int nloop = 0, mloop = 0;
  int ipid = 1;  // 1 main process, 0 child of a parallel loop, else last child id

  // Jumps.
  bool going = false;
  std::string label;
  int nsulev = 0;

  // Questions.
  bool asking = false;
  std::vector<std::string> askvar;

  bool declar = false;
  bool incmt = false;

  // The current command.
  std::string line;
  std::string mask;  // parallel to line: ' ' plain, 'E' escaped, 'e' quoted
  std::string cmd;
  Words par;
  int count = 0;
  bool qcmd = false;
  bool echon = false;

  // In-memory commands; `def` is the definition being read while `loadin`.
  std::vector<SubDef> subs;
  SubDef def;
  bool loadin = false;

  // Redirection files of units 41..59 and the one-command redirection.
  std::string rdfil[60];
  bool closit = false;

  double tstart = 0.0, tbeg = 0.0;
  bool havini = false;
  int maxp0 = 0;
  std::string inifil, hlpdir, libdir;
  int rlunit = 30;  // highest readline unit in use
};

extern CycleState cyc;

// Line index in the macro line store of line k of level u.
inline int macline(int u, int k) { return cyc.lev[u - 1].laslnr + k; }

namespace cycle {
using textutil::ltrim;
using textutil::rtrim;
}  // namespace cycle
