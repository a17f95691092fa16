// Control flow of the command language: if blocks and one-line ifs, else,
// do loops (also run in parallel child processes), end do and break.
#pragma once
#include <string>

#include "mervol/words.h"

// State of up to 10 nested do loops (1-based).
struct LoopData {
  static constexpr int kMax = 10;
  int loopnr[kMax + 1] = {};
  std::string lopvar[kMax + 1];
  long long lopcnt[kMax + 1] = {};  // wide: counting past the last value must not overflow
  int lopend[kMax + 1] = {};
  int lopinc[kMax + 1] = {};
  int lopnif[kMax + 1] = {};
  int lopmif[kMax + 1] = {};
  bool wait = true;
  int iproc = 0;
  bool contchild = false;  // this process runs a "continue" loop for its parent
};
extern LoopData loopdata;

// "if": on success `yes` tells whether a one-line if runs the command now
// left in cmd/par/count. False on an error.
bool cmdif(std::string& cmd, Words& par, int& count, bool& yes);
// "else": true when the line became an "if" command (else if) to run now.
bool cmdels(std::string& cmd, Words& par, int& count);
void cmddo(Words& par, int count);
void cmdedo();
void cmdbrk(int count);
// Ends a child process of a parallel loop after flushing every output; the
// standard input shared with the parent is left untouched.
[[noreturn]] void childexit();
