// Provisional interpreter cycle: reads one command per line from standard
// input. Replaced by the real interpreter.
#include <iostream>
#include <sstream>

#include "mervol/messages.h"
#include "mervol/mervol.h"
#include "mervol/sysos.h"

void mervol(int& flag, std::string& cmd, Words& par, int& count, int, const std::string&,
            const std::string&, const std::string&, const std::string&) {
  static bool setup = false;
  // The first call only marks the setup as done and returns; reading starts with the second call.
  if (!setup) { setup = true; return; }
  // The command word still holds the previous command here, which the caller rejected by setting
  // flag to 1.
  if (flag == 1) { errmsg("Illegal command " + strq(cmd) + "."); flag = 0; }
  clrerr();
  std::string line;
  for (;;) {
    if (!std::getline(std::cin, line)) { putlin(-3, "Cannot read line from standard input."); stopit(1); }
    std::istringstream in(line);
    std::string w;
    if (!(in >> w)) { putlin(2, "Ready."); continue; }
    cmd = w;
    // Emptying all slots keeps words of a longer earlier command from showing up beyond count.
    par.assign(kMaxWords, "");
    count = 0;
    while (in >> w && count < kMaxWords) par[count++] = w;
    return;
  }
}
