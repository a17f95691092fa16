// The command cycle: reads lines from the terminal and macro levels, joins,
// strips comments, handles labels, skipping, history, quoting, substitution,
// words, echo, aliases, the info option and redirection, runs the built-in
// words and hands every other command to the program.
#include "mervol/mervol.h"

#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

#include "mervol/builtins.h"
#include "mervol/cycle.h"
#include "mervol/grafdata.h"
#include "mervol/input.h"
#include "mervol/lineblocks.h"
#include "mervol/macros.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/results.h"
#include "mervol/special.h"
#include "mervol/subst.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"

CycleState cyc;

using cycle::ltrim;
using cycle::rtrim;

namespace {

constexpr int kLineMax = 400;
// Bounds on expansions that could feed themselves: alias expansions of one
// line, and error actions run without reading a new line.
constexpr int kMaxAlias = 50;
constexpr int kMaxErract = 10;
constexpr char kEsc = '\\';

bool g_setup = false;
int g_erract_chain = 0;
LineHook g_linehook = nullptr;

enum class Rd { ok, newturn, empty };

bool starts(const std::string& s, const char* p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }
bool ends(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
bool idch(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

bool toolong(const std::string& text, int col) {
  if (static_cast<int>(rtrim(text).size()) + col > kLineMax) {
    errmsg("Command line too long.");
    return true;
  }
  return false;
}

// Reports what is left open when a macro's lines are used up.
void report_unclosed(int u) {
  if (cyc.loadin) {
    errmsg("Missing \"end\".");
    cyc.loadin = false;
  } else if (cyc.nif != cyc.lev[u].nifbeg || cyc.mif > 0) {
    errmsg("Missing \"end if\".");
  } else if (cyc.nloop != cyc.lev[u].lopbeg || cyc.mloop > 0) {
    errmsg("Missing \"end do\".");
  } else if (cyc.going) {
    errmsg("Missing label \"" + strp(cyc.label) + "\".");
  }
}

// Reads the next text of the current source into `text`, to be placed at
// column `col` of the line.
Rd readsrc(std::string& text, int col) {
  int u = vardata::iunit;
  InputLevel& l = cyc.lev[u];
  if (!rtrim(l.linbuf).empty()) {
    text = l.linbuf;
    l.linbuf.clear();
    return Rd::ok;
  }
  if (u <= vardata::kTerm || cyc.asking) {
    if (cyc.havini) {
      text = cyc.inifil;
      cyc.havini = false;
    } else if (cyc.asking) {
      // A question at the end of the input is refused, not the session
      // ended: the macro goes on (or takes its error action) with the
      // variables unchanged. At the command level the end of the input
      // still ends the program.
      if (!getlin_or_end(text)) {
        std::cout << '\n';
        cyc.asking = false;
        errmsg("Cannot read line from standard input.");
        return Rd::newturn;
      }
    } else {
      getlin(text);
    }
    if (toolong(text, col)) return Rd::newturn;
    if (cyc.asking) update("prompt");
    cyc.declar = false;
    g_erract_chain = 0;
    return Rd::ok;
  }
  ++l.lnr;
  if (l.lnr > l.laslnr - cyc.lev[u - 1].laslnr) {
    report_unclosed(u);
    cyc.incmt = false;
    macend(false);
    return haverr() ? Rd::newturn : Rd::empty;
  }
  text = cyc.maclin[macline(u, l.lnr)];
  if (toolong(text, col)) return Rd::newturn;
  g_erract_chain = 0;
  return Rd::ok;
}

// An empty line: the empty answer of a question, or "Ready." at the terminal.
void emptyline() {
  if (cyc.asking) {
    cyc.asking = false;
    return;
  }
  if (vardata::iunit <= vardata::kTerm && rtrim(mervoldata.prompt).empty()) putlin(2, "Ready.");
}

// Comment removal; false when nothing is left of the line.
bool uncomment(std::string& line) {
  if (starts(line, "#") || starts(line, "exec ")) return false;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || line[i - 1] != kEsc)) {
      line.resize(i);
      break;
    }
  line = ltrim(line);
  if (cyc.incmt) {
    if (ends(rtrim(line), "*/")) cyc.incmt = false;
    return false;
  }
  if (line.size() >= 2 && starts(line, "/*")) {
    cyc.incmt = true;
    return false;
  }
  return !rtrim(line).empty();
}

// Labels, skipping of untaken branches, loop bodies and lines before a jump's
// label, and the history. False when the line is not to run.
bool labels_and_skipping(std::string& line) {
  if (line[0] == ':') {
    errmsg("Missing label.");
    return false;
  }
  size_t i = 0;
  while (i < line.size() && idch(line[i])) ++i;
  bool found = false;
  if (i > 0 && i < line.size() && line[i] == ':' && line.compare(i, 2, ":=") != 0) {
    std::string lab = line.substr(0, i);
    if (cyc.going && cyc.nsulev < 1 && lab == cyc.label) found = true;
    line = ltrim(line.substr(i + 1));
    if (line.empty()) {
      if (found) cyc.going = false;
      return false;
    }
  }
  std::string pl = rtrim(line) + " ";
  std::string tl = rtrim(line);
  bool isif = starts(pl, "if ") || starts(pl, "if(");
  if (cyc.mif == 0 && isif) {
    if (static_cast<int>(cyc.ifdone.size()) <= cyc.nif + 1) cyc.ifdone.resize(cyc.nif + 2, false);
    cyc.ifdone[cyc.nif + 1] = false;
  }
  bool ifthen = isif && ends(tl, " then");
  bool isend = starts(pl, "end ");
  if (cyc.mif > 0) {
    if (ifthen) {
      ++cyc.mif;
      return false;
    }
    bool elseok = starts(pl, "else ") && cyc.nif >= 1 && !cyc.ifdone[cyc.nif];
    bool endok = isend && !ends(tl, "do");
    if (!elseok && !endok) return false;
    if (cyc.mif > 1) {
      if (isend && ends(tl, "if")) --cyc.mif;
      return false;
    }
  } else if (cyc.mloop > 0) {
    if (starts(pl, "do ")) {
      ++cyc.mloop;
      return false;
    }
    if (!(isend && !ends(tl, "if"))) return false;
  }
  if (cyc.going && !found) {
    if (ifthen) ++cyc.nif;
    if (starts(pl, "do ")) ++cyc.nloop;
    if (isend) {
      if (ends(tl, "if")) --cyc.nif;
      if (ends(tl, "do")) --cyc.nloop;
    }
    if (tl == "end") --cyc.nsulev;
    if (starts(tl, "subroutine") || starts(tl, "command")) ++cyc.nsulev;
    return false;
  }
  if (found) cyc.going = false;
  if (vardata::iunit <= vardata::kTerm) {
    recall(line);
    if (haverr()) return false;
  }
  return true;
}

// Quoting: drops escape characters and double quotes, builds the mask and
// splits at the first unquoted ";". False when nothing is to run.
bool quote(std::string& line) {
  std::string out, mask;
  bool quoted = false;
  char next = ' ';
  for (char c : line) {
    if (c == kEsc && next != 'E') {
      next = 'E';
      continue;
    }
    if (c == '\'' && next == ' ') {
      out += c;
      mask += ' ';
      quoted = !quoted;
      if (quoted) next = 'e';
      continue;
    }
    if (c == '"' && next == ' ') {
      quoted = !quoted;
      if (quoted) next = 'e';
      continue;
    }
    out += c;
    mask += next == 'E' ? 'E' : (quoted ? 'e' : next);
    next = ' ';
  }
  if (quoted) {
    errmsg("Missing ' or \".");
    return false;
  }
  for (size_t p = 0; p < out.size(); ++p) {
    if (out[p] != ';' || mask[p] != ' ') continue;
    std::string rest = out.substr(p + 1);
    std::string& buf = cyc.lev[vardata::iunit].linbuf;
    buf = rtrim(buf).empty() ? rest : rtrim(rest) + "; " + buf;
    out.resize(p);
    mask.resize(p);
    break;
  }
  cyc.line = out;
  cyc.mask = mask;
  return !rtrim(out).empty();
}

// Splits the line into words; false after "Too many parameters.".
bool splitwords(std::vector<std::string>& words, std::vector<bool>& marked) {
  const std::string& l = cyc.line;
  const std::string& m = cyc.mask;
  size_t i = 0;
  while (i < l.size()) {
    auto blank = [&](size_t k) { return static_cast<unsigned char>(l[k]) <= 32 && (k >= m.size() || m[k] == ' '); };
    if (blank(i)) {
      ++i;
      continue;
    }
    size_t b = i;
    // "if(" written without a blank is the word "if" followed by the
    // condition, as the skipping of untaken branches already reads it; so is
    // "if(" after "else".
    bool ifword = !cyc.asking && (words.empty() || (words.size() == 1 && words[0] == "else" && !marked[0]));
    if (ifword && l.compare(b, 3, "if(") == 0 && (b + 3 > m.size() || m.compare(b, 3, "   ") == 0)) {
      words.push_back("if");
      marked.push_back(false);
      b += 2;
      i = b;
    }
    bool q = false;
    while (i < l.size() && !blank(i)) {
      if (i < m.size() && m[i] != ' ') q = true;
      ++i;
    }
    words.push_back(l.substr(b, i - b));
    marked.push_back(q);
  }
  if (static_cast<int>(words.size()) - 1 > cyc.maxp0) {
    errmsg("Too many parameters.");
    return false;
  }
  return true;
}

void answer(const std::vector<std::string>& words) {
  if (words.size() > cyc.askvar.size()) {
    errmsg("Too many parameters. Try again.");
    return;
  }
  cyc.asking = false;
  for (size_t i = 0; i < words.size(); ++i)
    if (!(i == 0 && rtrim(words[0]).empty())) setvar(cyc.askvar[i], words[i], 0);
}

// The alias expansion of the command word in the line.
std::string expand_alias(const std::string& line, const std::string& word, const std::string& def) {
  size_t p = line.find(word);
  if (p == std::string::npos) return line;
  std::string after = line.substr(p + word.size());
  size_t star = std::string::npos;
  for (size_t i = 0; i < def.size(); ++i)
    if (def[i] == '*' && (i == 0 || def[i - 1] != kEsc)) {
      star = i;
      break;
    }
  if (star == std::string::npos) return line.substr(0, p) + def + after;
  return line.substr(0, p) + def.substr(0, star) + ltrim(after) + def.substr(star + 1);
}

// The info option and the redirection words; false when the turn ends.
bool options_and_redirection(bool echonow) {
  Words& par = cyc.par;
  int& count = cyc.count;
  setcmd(cyc.cmd);
  // Every command accepts "info=level" anywhere among its words (also from a
  // variable named after the command followed by "_info"); the other words
  // stay in order.
  if (!paramsok(par, count, "** info*==*=")) return false;
  if (havpar("info")) {
    std::string info = rtrim(getpar("info"));
    updinf(info, 0);
    if (haverr()) return false;
  }
  if (count >= 2 && (par[count - 2] == ">" || par[count - 2] == ">>")) {
    par[count - 2] += par[count - 1];
    --count;
  }
  mervoldata.iured0 = mervoldata.iured;
  // A redirection belongs to the command that runs: that of a line skipped
  // (a false "if" block, a loop body left) or of a one-line "if" or "else
  // if" is left until the command after the condition is known to run, so
  // that a command that does not run leaves its file as it was.
  const bool waits = cyc.mif > 0 || cyc.mloop > 0 || cyc.cmd == "else" ||
                     (cyc.cmd == "if" && !(count >= 2 && par[count - 2] == "then"));
  if (count >= 1 && starts(par[count - 1], ">") && !waits) {
    redir(par, count);
    --count;
  }
  if (echonow) mervoldata.iured0 = mervoldata.iured;
  return true;
}

// Steps from the line's processing on; true when a command is to be handed
// to the program.
bool process(std::string line) {
  int expansions = 0;
  for (;;) {
    if (cyc.loadin) {
      loadln(line);
      return false;
    }
    if (rtrim(line).empty()) {
      emptyline();
      return false;
    }
    if (starts(ltrim(line), "exec ")) line = ltrim(line);
    std::string t = rtrim(line);
    if (t.back() == kEsc) {
      t.back() = ' ';
      std::string next;
      Rd r = readsrc(next, static_cast<int>(t.size()) + 1);
      if (r == Rd::newturn) return false;
      line = r == Rd::ok ? t + next : t;
      continue;
    }
    if (!uncomment(line)) {
      emptyline();
      return false;
    }
    if (!cyc.asking && !labels_and_skipping(line)) return false;
    if (!quote(line)) return false;
    bool goon = false;
    repvar(cyc.line, cyc.mask, goon);
    if (!goon) return false;
    if (!cyc.asking && rtrim(cyc.line).empty()) return false;
    std::vector<std::string> words;
    std::vector<bool> marked;
    if (!splitwords(words, marked)) return false;
    if (cyc.asking) {
      answer(words);
      return false;
    }
    cyc.cmd = words[0];
    cyc.qcmd = marked[0];
    cyc.count = static_cast<int>(words.size()) - 1;
    for (int i = 0; i < cyc.count; ++i) cyc.par[i] = words[i + 1];
    int mode = std::abs(mervoldata.iecho);
    bool echonow = mode == 3;
    cyc.echon = (mode == 0 && vardata::iunit > vardata::kTerm) || mode == 2 || mode == 4;
    for (;;) {
      if (!cyc.cmd.empty() && cyc.cmd[0] == '@') {
        cyc.cmd.erase(0, 1);
        echonow = cyc.echon = false;
      }
      if (echonow) doecho(cyc.cmd, cyc.par, cyc.count);
      if (!cyc.qcmd) {
        int k = ivar(cyc.cmd, vardata::alias, vardata::nalias);
        if (k > 0) break;
      }
      if (!options_and_redirection(echonow)) return false;
      Dispatch d = dispatch();
      if (d == Dispatch::next) return false;
      if (d == Dispatch::give) return true;
      cyc.qcmd = false;
    }
    if (++expansions > kMaxAlias) {
      errmsg("Too many alias expansions of " + strq(cyc.cmd) + ".");
      return false;
    }
    int k = ivar(cyc.cmd, vardata::alias, vardata::nalias);
    line = expand_alias(cyc.line, cyc.cmd, vardata::alidef[k]);
    if (toolong(line, 1)) return false;
  }
}

// The macro error action; true when it gave a line to process.
bool error_action(std::string& line) {
  if (!haverr() || vardata::iunit <= vardata::kTerm) return false;
  clrerr();
  cyc.asking = false;
  cyc.loadin = false;
  cyc.lev[vardata::iunit].linbuf.clear();
  if (++g_erract_chain > kMaxErract) {
    // The error action keeps failing without reading a line: leave the macros.
    g_erract_chain = 0;
    errmsg("Error action fails repeatedly.");
    clrerr();
    macend(true);
    return false;
  }
  int k = findvar("erract");
  std::string act = k > 0 ? vardata::vardef[k] : "exit";
  if (isnull(act)) return false;
  line = act;
  return true;
}

// One turn of the cycle; true when a command is to be handed over.
bool turn() {
  if (g_linehook) g_linehook();
  // What a command pushed for a message it never printed is thrown away
  // before the next: a leak cannot end a later command.
  dropargs();
  cyc.line.clear();
  usignl();
  // The command before this turn has ended: its redirected output is put in
  // place, or said to have failed (an error for the macro's error action).
  endredir(false);
  mervoldata.infos = mervoldata.infos2;
  mervoldata.infof = mervoldata.infof2;
  int levunit = std::abs(cyc.lev[vardata::iunit].macred);
  if (cyc.closit && mervoldata.iured > 0 && mervoldata.iured != levunit) {
    mervoldata.closeunit(mervoldata.iured);
    cyc.rdfil[mervoldata.iured].clear();
    cyc.closit = false;
  }
  mervoldata.iured = levunit;
  std::string line;
  if (error_action(line)) return process(line);
  clrerr();
  if (cyc.asking) {
    std::string p = rtrim(mervoldata.prompt);
    if (p.size() > 1 && p.back() == kEsc) {
      p.pop_back();
      putlin(2, strp(p));
      mervoldata.prompt.clear();
    }
  }
  Rd r = readsrc(line, 1);
  if (r == Rd::newturn) return false;
  if (r == Rd::empty) {
    emptyline();
    return false;
  }
  return process(line);
}

void setup(int maxpar, const std::string& ext, const std::string& libdir, const std::string& inifil,
           const std::string& hlpdir) {
  cyc.tstart = timnow();
  iwall();
  mervoldata.safe = false;
  mervoldata.safdir = ltrim(libdir);
  mervoldata.erflag = 0;
  cyc.maxp0 = maxpar;
  cyc.par.assign(maxpar + 1, std::string());
  mervoldata.iploop = 0;
  vardata::iunit = vardata::kTerm;
  cyc.subs.clear();
  mervoldata.iecho = 0;
  mervoldata.timing = 100000002004087734272.0;
  mervoldata.prompt.clear();
  mervoldata.infos = mervoldata.infof = mervoldata.infos2 = mervoldata.infof2 = 3;
  mervoldata.iured = 0;
  cyc.lev[vardata::kTerm].macred = 0;
  mervoldata.intrpt = 0;
  putlin(0, " ");
  setcmd(" ");
  vardata::extnsn = ext;
  cyc.inifil = inifil;
  cyc.hlpdir = hlpdir;
  cyc.libdir = libdir;
  cyc.havini = exists(rtrim(inifil) + ext);
  if (!cyc.havini) wrnmsg("Initialization macro not found.");
  cyc.incmt = false;
  mervoldata.icrank = 0;
  vardata::npid = vardata::irank = 0;
  ginit();
  cyc.tbeg = timnow();
}

}  // namespace

void register_linehook(LineHook hook) { g_linehook = hook; }

void mervol(int& flag, std::string& cmd, Words& par, int& count, int maxpar, const std::string& ext,
            const std::string& libdir, const std::string& inifil, const std::string& hlpdir) {
  if (!g_setup) {
    g_setup = true;
    setup(maxpar, ext, libdir, inifil, hlpdir);
    return;
  }
  if (flag == 1) {
    flag = 0;
    runfile(cmd, par, count);
  } else {
    if (maxpar != cyc.maxp0) fatmsg("Maximal number of parameters changed.");
    double cpu = timnow() - cyc.tbeg;
    if (cpu > mervoldata.timing)
      putlin(2, "(Times: CPU " + realf(cpu, 0, 1) + " s, total CPU " + realf(timnow() - cyc.tstart, 0, 1) +
                    " s, wallclock " + intp(iwall()) + " s)");
  }
  while (!turn()) {
  }
  cmd = cyc.cmd;
  count = cyc.count;
  if (static_cast<int>(par.size()) < count) par.resize(count);
  for (int i = 0; i < count; ++i) par[i] = cyc.par[i];
  if (cmd == "quit" && count == 0) return;
  if (cyc.echon) doecho(cyc.cmd, cyc.par, cyc.count);
  cyc.echon = false;
  inires();
  clrerr();
  putlin(0, " ");
  // The lines of the commands before go out (shared with passes).
  lineblocks::flush();
  cyc.tbeg = timnow();
}
