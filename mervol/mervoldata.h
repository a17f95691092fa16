// Interpreter state shared by the whole command-language library: flags,
// information levels, echo, prompt, output units, safe mode.
#pragma once
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mervol/outfile.h"

// Unit number of the protocol file.
constexpr int kProtocolUnit = 40;

struct MervolData {
  int erflag = 0;   // error flag: -1 after an error message or seterr, else 0
  int intrpt = 0;   // interrupt flag, cleared before every line
  int infos = 3;    // information level of the screen, 1..5
  int infof = 3;    // information level of the protocol file
  int infos2 = 3;   // screen level set through the variable `info`
  int infof2 = 3;   // protocol level set through the variable `info`
  int iecho = 0;    // echo mode (absolute value used)
  int iured = 0;    // unit of the redirection file in effect, <= 0 for none
  int iured0 = 0;   // redirection unit before the current command's own
  std::string prompt;            // terminal prompt (100 characters)
  bool safe = false;             // safe mode: file access restricted to safdir
  std::string safdir;            // directory allowed in safe mode (200 characters)
  double timing = 100000002004087734272.0;  // CPU seconds before the timing line
  int icrank = 0;   // process rank, 0 in every process
  int iploop = 0;   // not 0 while a parallel loop is active
  bool child = false;  // this process was started for a parallel loop

  // Open output files by unit number: the protocol file is kProtocolUnit,
  // redirection files take other positive numbers. A unit is open while it
  // has an entry here.
  struct OutUnit {
    std::unique_ptr<OutFile> out;  // the protocol file or a redirection file
    std::string target;            // the redirection file as named
    bool log = false;              // the protocol file: written all along
  };
  std::map<int, OutUnit> units;

  // Stream of an open unit, nullptr when the unit is not open or is a
  // redirection file whose command has ended.
  std::ostream* unit(int u) {
    auto it = units.find(u);
    if (it == units.end()) return nullptr;
    return it->second.out && it->second.out->active() ? &it->second.out->stream() : nullptr;
  }
  // True while unit `u` is open: a redirection file stays open across
  // commands until it is closed.
  bool isopen(int u) const { return units.count(u) != 0; }
  // Opens file `name` as unit `u`, closing what the unit held; returns
  // false when the file cannot be opened.
  // The protocol file is appended to through the common output path (OutFile::openlog).
  bool openunit(int u, const std::string& name) {
    closeunit(u);
    auto f = std::make_unique<OutFile>();
    if (!f->openlog(name)) return false;
    units[u].out = std::move(f);
    units[u].target = name;
    units[u].log = true;
    return true;
  }
  // Opens a redirection file as unit `u`, through the output of every
  // writer (OutFile): what a command writes is put in place when the command
  // ends (settle). False when the file may not be written or opened.
  bool openredir(int u, const std::string& name, bool append);
  // Continues an open redirection unit whose command has ended: its file is
  // appended to. False when it cannot be written.
  bool resume(int u);
  // Ends the command for redirection unit `u`: its output is put in place,
  // unless the unit is `held` (the redirection of a macro still running: its
  // command has not ended) when it is only flushed. False when any output
  // failed: the unit is then closed and the file holds what it held when the
  // command began.
  bool settle(int u, bool held);
  // True when unit `u` is writing the file that `name` denotes (however
  // it is spelled) for a command not yet ended.
  bool writes(int u, const std::string& name) const {
    auto it = units.find(u);
    return it != units.end() && it->second.out && it->second.out->writes(name);
  }
  // Closes the unit; output not yet put in place is dropped.
  void closeunit(int u);
  // Documents written across several commands (the plot output): flushed
  // with the units, put in place when the session ends normally.
  std::vector<OutFile*> documents;

  // A unit number that no open file uses, above the protocol unit.
  int freeunit() const {
    int u = kProtocolUnit + 1;
    while (units.count(u)) ++u;
    return u;
  }
};

extern MervolData mervoldata;
