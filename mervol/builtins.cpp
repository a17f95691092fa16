// The built-in words in their fixed order: declarations, block and loop
// words, jumps, quit/abort/safe/return/exit/ask, definitions, the variable
// commands and the built-in commands; then the in-memory commands.
#include "mervol/builtins.h"

#include "mervol/builtin_cmds.h"
#include "mervol/control.h"
#include "mervol/cycle.h"
#include "mervol/macros.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/plot_cmd.h"
#include "mervol/plot_file.h"
#include "mervol/printcmd.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"

namespace {

using vardata::iunit;

// "name = expr", "name := text" and the forms written as one word become
// eval and set.
void rewrite_assignment(std::string& cmd, Words& par, int& count) {
  // The name is glued onto the first word, so the count stays as it is. "x = 3 + 4" arrives as cmd
  // "x" with "=" in front, and leaves as eval with the words "x=", "3", "+", "4".
  if (count >= 1 && (par[0].compare(0, 1, "=") == 0 || par[0].compare(0, 2, ":=") == 0)) {
    bool eq = par[0][0] == '=';
    par[0] = cmd + par[0];
    cmd = eq ? "eval" : "set";
    return;
  }
  // Here the sign sits inside the command word itself. For "x:=abc" the sign is at position 2 with
  // a colon before it, giving set with the single word "x:=abc"; for "x=3 + 4" the first word
  // becomes "x=3 +". A word that starts with "=" has no name and is left alone.
  size_t k = cmd.find('=');
  if (k == std::string::npos || k == 0) return;
  bool colon = cmd[k - 1] == ':';
  if (count == 0) {
    par[0] = cmd;
    count = 1;
  } else {
    par[0] = cmd + " " + par[0];
  }
  cmd = colon ? "set" : "eval";
}

// The words a macro was called with already occupy the first local variables of its level, so this
// only renames them in place. After a call with two words, "parameter a b c" names slots first + 1
// and first + 2 and creates c with the value NULL.
void parameter(const Words& par, int count) {
  if (!cyc.declar) {
    errmsg("Misplaced parameter statement.");
    return;
  }
  if (count == 0) {
    errmsg("Missing variable name.");
    return;
  }
  int first = vardata::nlvar[iunit];
  int received = cyc.lev[iunit].npar;
  for (int i = 0; i < count; ++i) {
    // Names beyond the words the macro received become new undefined locals.
    if (i < received) vardata::var[first + 1 + i] = par[i].substr(0, vardata::kNameLen);
    else newlocal(par[i], "NULL");
  }
}

void declare(const Words& par, int count) {
  if (!cyc.declar) {
    errmsg("Misplaced local variable declaration.");
    return;
  }
  for (int i = 0; i < count; ++i) newlocal(par[i], "NULL");
}

void endif() {
  if (cyc.nif < 1) {
    errmsg("\"end if\" out of place.");
    return;
  }
  // While text is being skipped, mif is the depth of the skipped blocks. At 2 it falls to 1 and
  // the open block stays; at 1 or 0 the block itself ends and nif goes down.
  if (cyc.mif > 0) --cyc.mif;
  if (cyc.mif == 0) --cyc.nif;
}

void gotolabel(const Words& par, int count) {
  if (count != 1) {
    errmsg("Illegal number of labels.");
    return;
  }
  if (iunit <= vardata::kTerm) {
    errmsg("Jumps are only allowed in macros.");
    return;
  }
  cyc.going = true;
  cyc.nsulev = 0;
  cyc.label = par[0].substr(0, vardata::kNameLen);
  InputLevel& l = cyc.lev[iunit];
  l.lnr = 0;
  l.linbuf.clear();
  cyc.nif = l.nifbeg;
  cyc.nloop = l.lopbeg;
  cyc.mif = cyc.mloop = 0;
  // cmdedo recognises the parallel loop by comparing its number with iploop. Once that loop is no
  // longer open the number must be cleared, or a later ordinary loop at the same depth would be
  // taken for it.
  if (cyc.nloop < mervoldata.iploop) mervoldata.iploop = 0;
}

// Nothing is read here. The prompt and variable names are stored and the asking flag is raised for
// the cycle to act on; the first word is the prompt, so at least two are needed.
void ask(const Words& par, int count) {
  if (count < 2) {
    errmsg("Illegal number of parameters.");
    return;
  }
  mervoldata.prompt = par[0].substr(0, 100);
  cyc.askvar.clear();
  for (int i = 1; i < count; ++i) cyc.askvar.push_back(par[i].substr(0, vardata::kNameLen));
  cyc.asking = true;
}

bool is(const std::string& cmd, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (cmd == w) return true;
  return false;
}

}  // namespace

// The order of the tests matters. Assignments are rewritten first so that they meet the eval and
// set test, and words that close or switch a block come before the point where skipped text is
// dropped.
Dispatch dispatch() {
  std::string& cmd = cyc.cmd;
  Words& par = cyc.par;
  int& count = cyc.count;
  rewrite_assignment(cmd, par, count);

  if (cmd == "parameter") { parameter(par, count); return Dispatch::next; }
  if (cmd == "var") { declare(par, count); return Dispatch::next; }
  // Any word other than parameter and var ends the declaration part, even one that is skipped
  // below.
  cyc.declar = false;
  if (cmd == "end" && count == 1 && par[0] == "if") { endif(); return Dispatch::next; }
  if (cmd == "else") {
    // A true result means the line was turned into an "if" command, which must fall through to the
    // if test further down.
    if (!cmdels(cmd, par, count)) return Dispatch::next;
  }
  if (cmd == "end" && count == 1 && par[0] == "do") { cmdedo(); return Dispatch::next; }
  // Everything below is ignored inside a skipped block or loop body.
  if (cyc.mif > 0 || cyc.mloop > 0) return Dispatch::next;
  if (cmd == "go" && count >= 1 && par[0] == "to") {
    cmd = "goto";
    for (int i = 1; i < count; ++i) par[i - 1] = par[i];
    --count;
  }
  if (cmd == "quit") {
    if (count == 0) return Dispatch::give;
    errmsg("Illegal number of parameters.");
    return Dispatch::next;
  }
  if (cmd == "abort") fatmsg("Program aborted.");
  if (cmd == "safe") {
    mervoldata.safe = true;
    putlin(2, "Running in safe mode. File access restriced.");
    return Dispatch::next;
  }
  if (cmd == "if") {
    if (static_cast<int>(cyc.ifdone.size()) <= cyc.nif + 1) cyc.ifdone.resize(cyc.nif + 2, false);
    bool yes = false;
    if (!cmdif(cmd, par, count, yes)) return Dispatch::next;
    // Only a one-line if with a true condition leaves a command to run; the "then" form reports
    // no.
    return yes ? Dispatch::ifcmd : Dispatch::next;
  }
  if (cmd == "do") { cmddo(par, count); return Dispatch::next; }
  if (cmd == "goto") { gotolabel(par, count); return Dispatch::next; }
  if (cmd == "break") { cmdbrk(count); return Dispatch::next; }
  if (cmd == "return" || cmd == "exit") {
    if (count > 0) errmsg(strq(cmd) + " must not have parameters.");
    else macend(cmd == "exit");
    return Dispatch::next;
  }
  if (cmd == "ask") { ask(par, count); return Dispatch::next; }
  if (cmd == "command" || cmd == "subroutine") { cmdsub(cmd, par, count); return Dispatch::next; }
  if (is(cmd, {"eval", "set", "show", "unset", "external", "global"})) {
    cmdset(cmd, par, count);
    return Dispatch::next;
  }
  if (cmd == "syntax") { cmdsyn(par, count, kWordLen); return Dispatch::next; }
  if (cmd == "alias") { cmdali(par, count); return Dispatch::next; }
  if (cmd == "print" || cmd == "error") { cmdpri(cmd, par, count); return Dispatch::next; }
  if (cmd == "plot") {
    cmdplo(par, count, kWordLen);
    if (!haverr()) getgrf(par, count, kWordLen);
    return Dispatch::next;
  }
  if (cmd == "readline") { cmdrln(par, count, cyc.rlunit); return Dispatch::next; }
  if (cmd == "type") { cmdtyp(par, count); return Dispatch::next; }
  if (cmd == "help") { cmdhlp(par, count, cyc.hlpdir); return Dispatch::next; }
  if (cmd == "remove") { cmdrem(par, count); return Dispatch::next; }
  if (cmd == "system") {
    if (mervoldata.safe) fatmsg("Illegal system call in restriced mode.");
    cmdsys(par, count);
    return Dispatch::next;
  }
  if (cmd == "sleep") { cmdslp(par, count); return Dispatch::next; }
  if (cmd == "chdir" || cmd == "cd") {
    if (mervoldata.safe) fatmsg("Illegal directory change in restriced mode.");
    cmdcd(par, count);
    return Dispatch::next;
  }
  if (cmd == "synchronize") return Dispatch::next;
  // In-memory commands are looked up last, so one cannot replace a built-in word handled above.
  if (runsub(cmd, par, count)) return Dispatch::next;
  return Dispatch::give;
}
