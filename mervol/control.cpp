// Control flow: if/else blocks, one-line ifs, do loops, parallel loops run
// in child processes, end do and break.
#include "mervol/control.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

#include "mervol/cycle.h"
#include "mervol/expr.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"

LoopData loopdata;

namespace {

constexpr int kMaxProc = 1000000;

// Only the count shrinks; old words stay behind it and must not be read.
void shiftwords(Words& par, int& count, int from) {
  for (int i = from; i < count; ++i) par[i - from] = par[i];
  count -= from;
}

// The pass number of each pass started, by process id.
std::map<int, int>& passes() {
  static std::map<int, int> m;
  return m;
}

// Waits for one child; false when there is none. A pass ended by a signal
// is said (the lines it was writing are taken out as it is waited for).
bool waitone() {
  int status = 0, signal = 0;
  const int pid = iwait(status, signal);
  if (pid <= 0) return false;
  auto it = passes().find(pid);
  // The process that runs a "continue" loop is never entered in the map, hence the unnumbered
  // wording.
  const std::string pass = it != passes().end() ? "pass " + intp(it->second) : std::string("a pass");
  if (signal != 0)
    errmsg(char(std::toupper(pass[0])) + pass.substr(1) + " of the parallel loop ended by signal " + intp(signal) +
           ".");
  // Lines of the pass that stay in a file the loop's output goes to.
  for (const std::string& name : OutFile::leftlines())
    errmsg("The lines of " + pass + " cannot all be taken out of " + strq(name) + ".");
  // The system can reuse a process id, so a finished pass must not keep its entry.
  if (it != passes().end()) passes().erase(it);
  return true;
}

void setloopvar(int k) { setvar(loopdata.lopvar[k], std::to_string(loopdata.lopcnt[k]), 0); }

// The loop is abandoned in the parent: it is closed and its body skipped.
void closeloop(int k) {
  loopdata.lopend[k] = 0;
  // The loop is taken off the count at once because cmdedo, when it meets the matching "end do"
  // during skipping, lowers mloop and nothing else.
  cyc.nloop = k - 1;
  mervoldata.iploop = 0;
  cyc.mloop = 1;
}

// The calling process forks a child for each pass but the last and runs that one itself. With n =
// 4 the children take the first three values, while lopend falls from 4 to 1 in the forking
// process. In a "continue" loop an extra child takes over this role and the parent moves on.
void startparallel(int k, int n, int nproc) {
  waitone();
  loopdata.iproc = 0;
  int step = loopdata.lopinc[k];
  if (!loopdata.wait) {
    uflush(0);
    int pid = ifork();
    if (pid < 0) {
      errmsg("Cannot start subprocess.");
      closeloop(k);
      return;
    }
    if (pid > 0) {
      // The parent gets the value an ordinary loop would leave behind: for 1 to 4 in steps of 1
      // that is 5. The product is worked out wide so that it cannot overflow.
      loopdata.lopcnt[k] += static_cast<long long>(n) * step;
      setloopvar(k);
      closeloop(k);
      return;
    }
    loopdata.contchild = true;
    mervoldata.child = true;
  }
  for (int pass = 1; pass < n; ++pass) {
    // Flushing must precede the fork, since the child receives a copy of any filled buffer and
    // both processes would write it.
    uflush(0);
    int pid = ifork();
    if (pid < 0) {
      errmsg("Cannot start subprocess.");
      while (loopdata.iproc > 0 && waitone()) --loopdata.iproc;
      loopdata.iproc = 0;
      closeloop(k);
      // The parent of a "continue" loop has already gone on past the loop, so this process must
      // end here and not run the rest of the macro a second time.
      if (loopdata.contchild) childexit();
      return;
    }
    if (pid == 0) {
      // The zero tells cmdedo to end this process at the loop's "end do".
      cyc.ipid = 0;
      mervoldata.child = true;
      loopdata.contchild = false;
      return;
    }
    cyc.ipid = pid;
    passes()[pid] = pass;
    loopdata.lopcnt[k] += step;
    --loopdata.lopend[k];
    setloopvar(k);
    // Waiting at nproc leaves at most nproc - 1 children, which keeps a place for the last pass in
    // this process.
    if (++loopdata.iproc >= nproc) {
      waitone();
      --loopdata.iproc;
    }
  }
}

}  // namespace

// _exit runs no exit handlers and flushes no stdio buffers, so the output has to be finished
// before it.
void childexit() {
  endoutputs(0);
  std::fflush(nullptr);
  _exit(0);
}

bool cmdif(std::string& cmd, Words& par, int& count, bool& yes) {
  yes = false;
  if (count < 1) {
    errmsg("Illegal number of parameters.");
    return false;
  }
  if (par[0].empty() || par[0][0] != '(') {
    errmsg("Missing \"(\" after \"if\".");
    return false;
  }
  std::string cond;
  int depth = 0;
  bool quoted = false, closed = false;
  int w = 0;
  // The condition may be spread over several words, which are joined without blanks and without
  // the outer parentheses. "(a", "==", "(b+1))" becomes "a==(b+1)". Parentheses between single
  // quotes are not counted. Afterwards w is the index of the word behind the condition.
  for (; w < count && !closed; ++w) {
    const std::string& word = par[w];
    for (size_t i = 0; i < word.size(); ++i) {
      char c = word[i];
      if (c == '\'') quoted = !quoted;
      if (!quoted && c == '(') {
        if (depth++ == 0) continue;
      } else if (!quoted && c == ')') {
        if (--depth == 0) { closed = true; break; }
      }
      cond += c;
    }
  }
  if (!closed) {
    errmsg("Missing \")\"");
    return false;
  }
  int flag = 0;
  bool value = leva(cond, flag);
  if (flag != 0) {
    errmsg("Illegal logical expression \"" + strp(cond) + "\".");
    return false;
  }
  if (w >= count) {
    errmsg("Illegal number of parameters.");
    return false;
  }
  cmd = par[w];
  shiftwords(par, count, w + 1);
  if (cmd == "then") {
    if (count > 0) {
      errmsg("Illegal use of \"then\".");
      return false;
    }
    // The block is opened even when the condition is false, so that its "end if" has something to
    // close.
    ++cyc.nif;
    if (static_cast<int>(cyc.ifdone.size()) <= cyc.nif) cyc.ifdone.resize(cyc.nif + 1, false);
    cyc.mif = value ? 0 : 1;
    if (value) cyc.ifdone[cyc.nif] = true;
    return true;
  }
  yes = value;
  return true;
}

bool cmdels(std::string& cmd, Words& par, int& count) {
  if (cyc.nif < 1) {
    errmsg("\"else\" out of place.");
    return false;
  }
  if (count == 0) {
    if (cyc.mif == 0) cyc.mif = 1;
    else if (cyc.mif == 1) cyc.mif = 0;
    return false;
  }
  if (par[0] != "if") {
    errmsg("Illegal parameter " + strq(par[0]) + ".");
    return false;
  }
  if (cyc.mif == 1) {
    cyc.mif = 0;
    // The rewritten "if" opens the block again in cmdif; without this step every "else if" would
    // need an "end if" of its own.
    --cyc.nif;
    cmd = "if";
    shiftwords(par, count, 1);
    return true;
  }
  if (cyc.mif == 0) cyc.mif = 1;
  return false;
}

void cmddo(Words& par, int count) {
  loopdata.wait = true;
  bool parallel = false;
  int nproc = 1;
  // Options are taken from the end in either order, and the limit of four keeps the name and both
  // bounds from being read as options.
  while (count >= 4) {
    const std::string& w = par[count - 1];
    if (w == "parallel" && mervoldata.iploop == 0 && !parallel) parallel = true;
    else if (w == "continue") loopdata.wait = false;
    else break;
    --count;
  }
  if (parallel) {
    std::string v;
    if (getvar("nproc", v)) {
      int flag = 0;
      nproc = ieva(v, flag);
      if (flag != 0 || nproc < 1 || nproc > kMaxProc) {
        errmsg("Illegal number of processors.");
        return;
      }
    }
  }
  if (vardata::iunit <= vardata::kTerm) {
    errmsg("Loops are only allowed in macros.");
    return;
  }
  if (cyc.nloop >= LoopData::kMax) {
    errmsg("Too many nested loops.");
    return;
  }
  if (count != 0 && count != 3 && count != 4) {
    errmsg("Illegal number of parameters.");
    return;
  }
  int k = cyc.nloop + 1;
  loopdata.loopnr[k] = cyc.lev[vardata::iunit].lnr;
  loopdata.lopnif[k] = cyc.nif;
  loopdata.lopmif[k] = cyc.mif;
  // A bare "do" has step 0, so cmdedo never lowers its lopend of 1 and the loop repeats until
  // something leaves it.
  if (count == 0) {
    cyc.nloop = k;
    loopdata.lopcnt[k] = 0;
    loopdata.lopend[k] = 1;
    loopdata.lopinc[k] = 0;
    return;
  }
  int val[3] = {0, 0, 1};
  for (int i = 1; i < count; ++i) {
    int flag = 0;
    val[i - 1] = ieva(par[i], flag);
    if (flag != 0 || (i == 3 && val[2] == 0)) {
      errmsg("Illegal expression " + strq(par[i]) + ".");
      return;
    }
  }
  loopdata.lopvar[k] = par[0].substr(0, vardata::kNameLen);
  loopdata.lopcnt[k] = val[0];
  loopdata.lopinc[k] = val[2];
  setloopvar(k);
  if (haverr()) return;
  // Number of passes, worked out wide so that extreme bounds cannot overflow.
  long long wide = (static_cast<long long>(val[1]) - val[0] + val[2]) / val[2];
  // From 1 to 10 in steps of 3 gives (10 - 1 + 3) / 3 = 4 passes; from 5 to 1 in steps of 1 gives
  // -3, which becomes 0.
  int n = static_cast<int>(std::clamp<long long>(wide, 0, std::numeric_limits<int>::max()));
  loopdata.lopend[k] = n;
  if (parallel && (n < 2 || nproc < 2)) parallel = false;
  if (!parallel) {
    if (n < 1) {
      // A loop without passes is never counted as open; its body is skipped, though its variable
      // already holds the start value.
      cyc.mloop = 1;
      return;
    }
    cyc.nloop = k;
    return;
  }
  mervoldata.iploop = k;
  cyc.nloop = k;
  startparallel(k, n, nproc);
}

void cmdedo() {
  if (cyc.mloop > 0) {
    --cyc.mloop;
    return;
  }
  if (cyc.nloop < 1) {
    errmsg("\"end do\" out of place.");
    return;
  }
  int k = cyc.nloop;
  // A child ends after its single pass. Ordinary loops nested in that pass have other numbers and
  // go round as usual.
  if (k == mervoldata.iploop && cyc.ipid == 0) childexit();
  if (loopdata.lopinc[k] != 0) {
    loopdata.lopcnt[k] += loopdata.lopinc[k];
    --loopdata.lopend[k];
    setloopvar(k);
  }
  if (loopdata.lopend[k] > 0) {
    // The line counter returns to the "do" line, so the next line read is the first of the body.
    cyc.lev[vardata::iunit].lnr = loopdata.loopnr[k];
    return;
  }
  if (k == mervoldata.iploop) {
    if (loopdata.wait)
      for (; loopdata.iproc > 0; --loopdata.iproc) waitone();
    mervoldata.iploop = 0;
    if (loopdata.contchild) childexit();
  }
  cyc.nloop = k - 1;
}

void cmdbrk(int count) {
  if (count > 0) {
    errmsg("\"break\" must not have parameters.");
    return;
  }
  if (cyc.nloop < 1) {
    errmsg("\"break\" can only stand within a loop.");
    return;
  }
  if (cyc.nloop == mervoldata.iploop) {
    errmsg("\"break\" is not allowed in a parallel loop.");
    return;
  }
  int k = cyc.nloop;
  // If blocks opened in the body end with the loop, so the counters go back to their values at the
  // "do".
  cyc.nif = loopdata.lopnif[k];
  cyc.mif = loopdata.lopmif[k];
  cyc.nloop = k - 1;
  cyc.mloop = 1;
}
