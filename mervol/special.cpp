// Special variables (echo, timing, prompt, protocol, info), the info option
// of a command, the echo of commands and output redirection.
#include "mervol/special.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "mervol/builtin_cmds.h"
#include "mervol/cycle.h"
#include "mervol/expr_util.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"

using cycle::ltrim;
using cycle::rtrim;

namespace {

constexpr int kFirstRedir = 41, kLastRedir = 59;
const char* const kLevelWords[10] = {"none", "minimal", "normal", "full", "debug",
                                     "NONE", "MINIMAL", "NORMAL", "FULL", "DEBUG"};
const char* const kEchoWords[8] = {"off", "on", "full", "large", "OFF", "ON", "FULL", "LARGE"};

int fixs = 0, fixf = 0;  // 5 when the level was fixed by an upper-case word
std::string lastredir[vardata::kMaxUnit + 2];
std::string protname;  // name of the open protocol file
std::string lostprot;  // the protocol file closed after a failed write

// Exact match first, else a unique abbreviation; 0 none, -1 ambiguous.
int levelword(const std::string& w) {
  if (w.empty()) return 0;
  int found = 0;
  for (int i = 0; i < 10; ++i) {
    std::string e = kLevelWords[i];
    if (e.compare(0, w.size(), w) != 0 || e.size() < w.size()) continue;
    if (e.size() == w.size()) return i + 1;
    if (found) return -1;
    found = i + 1;
  }
  return found;
}

void illegal_value(const std::string& value, const std::string& name) {
  errmsg("Illegal value " + strq(value) + " for the variable " + strq(name) + ".");
}

// Stores a rewritten value in the newest definition without running setvar.
void rewrite(const std::string& name, const std::string& value) {
  int k = findvar(name);
  if (k > 0) vardata::vardef[k] = value;
}

// Parses "word" or "word,word"; false (with the message) when a word is
// unknown or ambiguous.
bool parselevels(const std::string& text, int& k1, int& k2) {
  std::string t = ltrim(rtrim(text));
  size_t comma = t.find(',');
  std::string w1 = rtrim(t.substr(0, comma));
  std::string w2 = comma == std::string::npos ? w1 : ltrim(rtrim(t.substr(comma + 1)));
  k1 = levelword(w1);
  k2 = levelword(w2);
  if (k1 <= 0 || k2 <= 0) {
    errmsg("Illegal information level " + strq(t) + ".");
    return false;
  }
  return true;
}

void applylevel(int k, int& level, int& fix, bool mayfix) {
  if (k <= 5) {
    if (fix == 0) level = k;
  } else {
    level = k - 5;
    if (mayfix) fix = 5;
  }
}

std::string leveltext() {
  std::string s = kLevelWords[mervoldata.infos + fixs - 1];
  if (mervoldata.infos == mervoldata.infof && fixs == fixf) return s;
  return s + "," + kLevelWords[mervoldata.infof + fixf - 1];
}

void update_echo(bool defined, const std::string& v) {
  if (!defined) { mervoldata.iecho = 0; return; }
  int mode = 0;
  for (int i = 0; i < 8; ++i)
    if (v == kEchoWords[i]) mode = i < 4 ? i + 1 : -(i - 3);
  if (mode == 0) { illegal_value(v, "echo"); return; }
  if (mervoldata.iecho < 0 && mode > 0) {
    rewrite("echo", kEchoWords[-mervoldata.iecho + 3]);
    return;
  }
  mervoldata.iecho = mode;
}

void update_timing(bool defined, const std::string& v) {
  if (!defined) { mervoldata.timing = 100000002004087734272.0; return; }
  std::string t;
  for (size_t i = 0; i < v.size() && i < 40; ++i)
    if (v[i] != ' ') t += v[i];
  double x = 0.0;
  if (!exprutil::toreal(t, x, 40)) { illegal_value(v, "timing"); return; }
  mervoldata.timing = x;
}

void update_protocol(bool defined, const std::string& v) {
  const bool wanted = defined && !ltrim(v).empty();
  const std::string name = wanted ? ltrim(v) : "";
  // Lines would go on after the ones the failed write lost, without a mark.
  if (wanted && (name == lostprot || OutFile::lostlog(name))) return;
  if (wanted) {
    chknam(name);
    // A file that an output is writing would lose the protocol's lines or
    // the output: refused, the open protocol file stays as it is.
    if (OutFile::busy(name)) return;
    // The session reads its commands from its input: lines appended there
    // would be read back as commands, without end.
    if (OutFile::stdstream(name) == 0) {
      illegal_value(name, "protocol");
      return;
    }
  }
  mervoldata.closeunit(kProtocolUnit);
  OutFile::hold("");
  if (!wanted) return;
  // Opened for appending: new lines go after the existing content without
  // reading the file through.
  if (!mervoldata.openunit(kProtocolUnit, name)) {
    illegal_value(name, "protocol");
    return;
  }
  protname = name;
  OutFile::hold(name);
}

// Two names denote the same file when they are equal or name the same
// existing file.
bool samefile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void update_info(bool defined, const std::string& v) {
  if (!defined) {
    mervoldata.infos = mervoldata.infof = 3;
    fixs = fixf = 0;
  } else {
    int k1, k2;
    if (!parselevels(v, k1, k2)) return;
    applylevel(k1, mervoldata.infos, fixs, true);
    applylevel(k2, mervoldata.infof, fixf, true);
    rewrite("info", leveltext());
  }
  mervoldata.infos2 = mervoldata.infos;
  mervoldata.infof2 = mervoldata.infof;
}

}  // namespace

void protocol_lost(const std::string& name) { lostprot = name; }
void protocol_retry() {
  lostprot.clear();
  OutFile::retrylog();
}

void update(const std::string& name) {
  std::string v;
  bool defined = getvar(name, v);
  if (name == "echo") update_echo(defined, v);
  else if (name == "timing") update_timing(defined, v);
  else if (name == "prompt") mervoldata.prompt = defined ? v.substr(0, std::min<size_t>(v.size(), 100)) : "";
  else if (name == "protocol") update_protocol(defined, v);
  else if (name == "info") update_info(defined, v);
}

void updinf(std::string& text, int mode) {
  if (mode < 0) {
    mervoldata.infos = mervoldata.infof = 3;
    fixs = fixf = 0;
    return;
  }
  int k1, k2;
  if (!parselevels(text, k1, k2)) return;
  applylevel(k1, mervoldata.infos, fixs, mode == 1);
  applylevel(k2, mervoldata.infof, fixf, mode == 1);
  text = leveltext();
}

void doecho(const std::string& cmd, const Words& par, int count) {
  int mode = std::abs(mervoldata.iecho);
  int u = vardata::iunit;
  std::string text;
  if (u <= vardata::kTerm) {
    text = cmd;
  } else {
    std::string name = rtrim(vardata::filnam[u]);
    if (mode == 3) {
      name.append("(").append(std::to_string(cyc.lev[u].lnr)).append(")");
    } else {
      size_t slash = name.find_last_of("/]");
      if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    text = name + ": " + cmd;
  }
  for (int i = 0; i < count; ++i) {
    const std::string& w = par[i];
    text += w.find(' ') != std::string::npos ? " \"" + w + "\"" : " " + w;
  }
  if (text.size() > 400) text.resize(400);
  text = rtrim(text);
  int saved = mervoldata.iured;
  mervoldata.iured = mervoldata.iured0;
  if (mode == 4) putstr(1, "");
  putstr(1, "  - " + strp(text.substr(0, 79)));
  for (size_t p = 79; p < text.size(); p += 75) putlin(2, strp(text.substr(p, 75)));
  if (mode == 4) putstr(1, "");
  mervoldata.iured = saved;
  mervoldata.iured0 = saved;
}

namespace {

// True when unit k is the redirection of an open input level.
bool levelunit(int k) {
  for (int l = vardata::kTerm; l <= vardata::iunit; ++l)
    if (std::abs(cyc.lev[l].macred) == k) return true;
  return false;
}

void cannot_redirect(const std::string& name) {
  errmsg("Cannot redirect output to " + strq(name) + ".");
  mervoldata.iured = 0;
  cyc.closit = false;
}

}  // namespace

void redir(const Words& par, int count) {
  std::string w = rtrim(par[count - 1]);
  bool append = w.size() >= 2 && w[1] == '>';
  std::string name = w.substr(append ? 2 : 1);
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
    cyc.closit = true;
  } else {
    cyc.closit = false;
  }
  int u = vardata::iunit;
  if (name.empty()) name = lastredir[u];
  if (name.empty()) {
    errmsg("Missing name of output redirection file.");
    cyc.closit = false;
    return;
  }
  lastredir[u] = name;
  for (int k = kFirstRedir; k <= kLastRedir; ++k) {
    // The file of an open unit, also named otherwise: its lines go on in
    // order in the one output (a second output would overwrite it).
    // Two names of one file (./h.txt and h.txt, a link) are one file.
    if (mervoldata.isopen(k) &&
        (cyc.rdfil[k] == name || mervoldata.writes(k, name) || OutFile::samefile(cyc.rdfil[k], name))) {
      if (append ? !mervoldata.resume(k) : !mervoldata.openredir(k, name, false)) {
        cyc.rdfil[k].clear();
        return cannot_redirect(name);
      }
      mervoldata.iured = k;
      return;
    }
  }
  int unit = 0;
  // A unit closed after its output failed stays the redirection of the
  // macro level that holds it: its output now goes to the screen.
  for (int k = kFirstRedir; k <= kLastRedir && unit == 0; ++k)
    if (!mervoldata.isopen(k) && !levelunit(k)) unit = k;
  for (int k = kFirstRedir; k <= kLastRedir && unit == 0; ++k) {
    if (!levelunit(k)) {
      mervoldata.closeunit(k);
      cyc.rdfil[k].clear();
      unit = k;
    }
  }
  if (unit == 0) {
    errmsg("Too many open files for output redirection.");
    mervoldata.iured = 0;
    cyc.closit = false;
    return;
  }
  chknam(name);
  if (!mervoldata.openredir(unit, name, append)) return cannot_redirect(name);
  cyc.rdfil[unit] = name;
  mervoldata.iured = unit;
}

void endredir(bool stopping) {
  // A run ended by its own output failing stops its command in the middle:
  // the files it was writing are left as they were, said where it can be read.
  const bool cut = stopping && ownfailed();
  for (int k = kFirstRedir; k <= kLastRedir; ++k) {
    if (cut && mervoldata.isopen(k)) {
      // Only a file whose command was cut is named: one that an earlier
      // command wrote whole stays written.
      if (!mervoldata.unit(k)) {
        mervoldata.closeunit(k);
        cyc.rdfil[k].clear();
        continue;
      }
      const std::string text = "*** ERROR: Output file \"" + rtrim(cyc.rdfil[k]) + "\" is left as it was.\n";
      (void)!::write(2, text.data(), text.size());
      mervoldata.closeunit(k);
      cyc.rdfil[k].clear();
      continue;
    }
    if (mervoldata.settle(k, !stopping && levelunit(k))) continue;
    errmsg("Output file " + strq(cyc.rdfil[k]) + " cannot be written.");
    cyc.rdfil[k].clear();
  }
}

bool fileopen(const std::string& name0) {
  std::string name = rtrim(name0);
  if (name.empty()) return false;
  if (mervoldata.isopen(kProtocolUnit) && samefile(name, protname)) return true;
  for (int k = kFirstRedir; k <= kLastRedir; ++k)
    if (mervoldata.isopen(k) && !cyc.rdfil[k].empty() && samefile(name, cyc.rdfil[k])) return true;
  for (const std::string& f : rlnnames())
    if (samefile(name, f)) return true;
  return false;
}
