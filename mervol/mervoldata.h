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
    std::unique_ptr<std::ofstream> file;
    std::string target;   // a redirection file (links resolved); empty for others
    std::string temp;     // a redirection written anew: the file beside the
                          // target that holds it until the command ends
    long long base = -1;  // a regular redirection file's length when the
                          // command began, restored when its output fails
  };
  std::map<int, OutUnit> units;

  // Stream of an open unit, nullptr when the unit is not open.
  std::ofstream* unit(int u) {
    auto it = units.find(u);
    return it == units.end() ? nullptr : it->second.file.get();
  }
  // Opens file `name` as unit `u` (appending when `append`), closing what the
  // unit held; returns false when the file cannot be opened.
  bool openunit(int u, const std::string& name, bool append) {
    closeunit(u);
    auto f = std::make_unique<std::ofstream>(name, append ? std::ios::app : std::ios::trunc);
    if (!f->is_open()) return false;
    units[u].file = std::move(f);
    return true;
  }
  // Opens a redirection file as unit `u`, by the rules of every writer: a
  // file written anew is written beside it and put in place when the command
  // ends (settle); an appended one is cut back to its length at the start of
  // the command when its output fails. False when the file may not be
  // written (a file nobody may write is kept) or cannot be opened.
  bool openredir(int u, const std::string& name, bool append);
  // Ends the command for redirection unit `u`: its output is flushed and a
  // file written anew put in place, unless the unit is `held` (the
  // redirection of a macro still running: its command has not ended). False
  // when any output failed: the unit is then closed and the file holds what
  // it held when the command began.
  bool settle(int u, bool held);
  // Closes the unit; output of a file written anew not yet put in place is
  // dropped.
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
