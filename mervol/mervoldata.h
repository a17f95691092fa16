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
  std::map<int, std::unique_ptr<std::ofstream>> units;

  // Stream of an open unit, nullptr when the unit is not open.
  std::ofstream* unit(int u) {
    auto it = units.find(u);
    return it == units.end() || !it->second ? nullptr : it->second.get();
  }
  // Opens file `name` as unit `u` (appending when `append`), closing what the
  // unit held; returns false when the file cannot be opened.
  bool openunit(int u, const std::string& name, bool append) {
    closeunit(u);
    auto f = std::make_unique<std::ofstream>(name, append ? std::ios::app : std::ios::trunc);
    if (!f->is_open()) return false;
    units[u] = std::move(f);
    return true;
  }
  void closeunit(int u) {
    auto it = units.find(u);
    if (it == units.end()) return;
    if (it->second) it->second->close();
    units.erase(it);
  }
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
