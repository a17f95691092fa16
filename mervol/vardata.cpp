// Variables and aliases: assignment with selectors and the program hook,
// the variable and alias commands, and the list routines.
#include "mervol/vardata.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "mervol/mervoldata.h"
#include "mervol/expr.h"
#include "mervol/expr_util.h"
#include "mervol/messages.h"
#include "mervol/special.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"

using namespace vardata;

namespace {

// Null until register_expvar is called. setvar tests it, so assignments also work without a hook.
ExpvarHook g_expvar = nullptr;

using textutil::rtrim;
using textutil::ltrim;
// Cuts before trimming, so blanks that the cut leaves at the end go too and a stored value never
// ends in a blank.
std::string cutval(const std::string& s) { return rtrim(s.size() > kValLen ? s.substr(0, kValLen) : s); }
std::string cutname(const std::string& s) { return rtrim(s.size() > kNameLen ? s.substr(0, kNameLen) : s); }

// Marks failure without a message of its own.
void seterror() { mervoldata.erflag = -1; }

// Integer value of a selector expression; false when it does not evaluate.
bool intexpr(const std::string& text, int& v) {
  int flag = 0;
  // v is overwritten even when the evaluation fails, so callers must not use it after a false
  // result.
  v = ieva(text, flag);
  return flag == 0;
}

// Evaluates an assignment's expression into its stored text.
bool evaltext(const std::string& text, std::string& out) {
  Operand v;
  // Type 0 lies outside the accepted range 1 to 4, so an evaluation that sets no type counts as a
  // failure. `out` is then left untouched.
  v.type = 0;
  eva(text, v.type, v.ival, v.rval, v.cval, v.sval);
  if (v.type < 1 || v.type > 4) return false;
  out = valtext(v);
  return true;
}

// An empty name passes, so setvar tests for that separately.
bool validname(const std::string& name) {
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Positions of the commas that separate list elements (outside quotes).
std::vector<size_t> separators(const std::string& s) {
  std::vector<size_t> pos;
  // Each quote toggles the state, so a doubled quote inside a quoted element changes nothing, and
  // an unclosed quote hides all later commas. The text "a,'b,c',d" gives positions 1 and 7.
  bool q = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') q = !q;
    else if (s[i] == ',' && !q) pos.push_back(i);
  }
  return pos;
}

// Replaces element n, counted from 1, of a comma list. With m separators there are m+1 elements,
// and element n lies between sep[n-2] and sep[n-1]: for "a,b,c", n 2 and value "x", the pieces
// "a," and ",c" enclose "x". An n beyond the end is reached by adding commas, so "a" with n 4
// becomes "a,,,x". An undefined old value counts as an empty list.
std::string assign_element(const std::string& old, int n, const std::string& v, bool& cut) {
  std::string list = isnull(old) ? std::string() : rtrim(old);
  std::vector<size_t> sep = separators(list);
  int m = static_cast<int>(sep.size());
  std::string r;
  if (!v.empty()) {
    if (n == 1) r = v + (m > 0 ? list.substr(sep[0]) : "");
    else if (n <= m) r = list.substr(0, sep[n - 2] + 1) + v + list.substr(sep[n - 1]);
    else if (n == m + 1) r = list.substr(0, sep[m - 1] + 1) + v;
    else r = list + std::string(n - m - 1, ',') + v;
  } else {
    // A blank value empties the element but keeps its commas, so later elements keep their
    // numbers: "a,b,c" with n 2 becomes "a,,c". Only at the end of the list are leftover commas
    // and blanks stripped.
    if (n == 1) r = m > 0 ? list.substr(sep[0]) : "";
    else if (n <= m) r = list.substr(0, sep[n - 2] + 1) + list.substr(sep[n - 1]);
    else if (n == m + 1) r = list.substr(0, sep[m - 1]);
    else r = list;
    while (!r.empty() && (r.back() == ',' || r.back() == ' ')) r.pop_back();
  }
  // Must be taken before cutval, since the shortened text no longer shows that anything was lost.
  cut = r.size() > kValLen;
  return cutval(r);
}

void listcut(bool cut, const std::string& name) {
  if (!cut) return;
  if (name.empty()) errmsg("List longer than 400 characters cut.");
  else errmsg("List for the variable " + strq(name) + " longer than 400 characters cut.");
}

// Makes a new global variable and returns its index.
int newglobal(const std::string& name) {
  // While a macro runs, the table holds the globals first and then the locals of each level. A new
  // global goes in front of the first local, and the start index of every active level moves up by
  // one. Appending it instead would make it a local of the running macro, which droplocals
  // removes.
  if (iunit > kTerm && nlvar[11] >= 1) {
    int pos = nlvar[11];
    var.insert(var.begin() + pos, name);
    vardef.insert(vardef.begin() + pos, "NULL");
    ++nvar;
    for (int u = 11; u <= iunit; ++u) ++nlvar[u];
    return pos;
  }
  var.push_back(name);
  vardef.push_back("NULL");
  ++nvar;
  return nvar;
}

// Range of the variables searched by a mode. At the terminal level every mode
// searches all variables.
int searchlimit(int mode) {
  // Limits the search by table position. At level 12 with nlvar[11] 5, nlvar[12] 8 and nvar 9,
  // mode 0 searches entries 1 to 9, mode 1 entries 1 to 7 (locals of the calling macro included)
  // and mode 2 entries 1 to 4.
  if (iunit <= kTerm) return nvar;
  if (mode == 1) return nlvar[iunit] - 1;
  if (mode == 2) return nlvar[11] - 1;
  return nvar;
}

}  // namespace

void register_expvar(ExpvarHook hook) { g_expvar = hook; }

bool isnull(const std::string& value) { return rtrim(value) == "NULL"; }

// Scans downwards so that the newest entry wins, which is how a local variable hides a global one
// of the same name. n is limited to the list's last index.
int ivar(const std::string& name, const std::vector<std::string>& list, int n) {
  std::string nm = rtrim(name);
  for (int i = std::min(n, static_cast<int>(list.size()) - 1); i >= 1; --i)
    if (rtrim(list[i]) == nm) return i;
  return 0;
}

// The table holds names already cut to 32 characters, so a longer name has to be cut the same way
// to be found.
int findvar(const std::string& name) { return ivar(cutname(name), var, nvar); }

bool getvar(const std::string& name, std::string& value) {
  int i = findvar(name);
  // An undefined newest entry ends the look-up: a local holding "NULL" hides a defined global
  // instead of letting it through.
  if (i == 0 || isnull(vardef[i])) { value.clear(); return false; }
  value = vardef[i];
  return true;
}

void getval(const std::string& name, std::string& value) {
  int i = findvar(name);
  value = i == 0 ? std::string() : vardef[i];
}

// Works in a fixed order: parse the selector, check the name, find or make the entry, store the
// value, then run the hook and the built-in updates. Bad targets return before the table is
// touched. An error flag found after storing puts the old value back.
void setvar(const std::string& target, const std::string& value, int mode) {
  if (mode < 0 || mode > 2) fatmsg("Illegal variable setting mode.");
  std::string t = ltrim(rtrim(target));
  std::string name;
  // elem 0 means that no element was selected. The substring defaults 1 to 400 turn a plain
  // assignment into a replacement of the whole value.
  int elem = 0, i1 = 1, i2 = kValLen;
  size_t lp = t.find('(');
  if (lp == std::string::npos) {
    name = t;
  } else if (lp == 0) {
    errmsg("Missing variable name.");
    return;
  } else {
    name = rtrim(t.substr(0, lp));
    bool q = false;
    int depth = 1;
    size_t colon = std::string::npos, close = std::string::npos;
    // Finds the closing parenthesis and the first colon that is outside quotes and nested
    // parentheses. In "x(f(2:3):5)" the colon within f(...) is passed over, so the bounds are
    // "f(2:3)" and "5".
    for (size_t i = lp + 1; i < t.size() && i < kValLen; ++i) {
      char c = t[i];
      if (c == '\'') { q = !q; continue; }
      if (q) continue;
      if (c == '(') ++depth;
      else if (c == ')') {
        if (depth >= 2) --depth;
        else { close = i; break; }
      } else if (c == ':' && depth == 1 && colon == std::string::npos) {
        colon = i;
      }
    }
    if (colon == std::string::npos) {
      std::string inner = close == std::string::npos ? t.substr(lp + 1) : t.substr(lp + 1, close - lp - 1);
      if (!intexpr(inner, elem) || elem < 1) {
        errmsg("Illegal selection " + strq(t) + ".");
        return;
      }
    } else {
      std::string a = t.substr(lp + 1, colon - lp - 1);
      std::string b = close == std::string::npos ? t.substr(colon + 1) : t.substr(colon + 1, close - colon - 1);
      // A blank bound keeps its default, so (:5) means 1 to 5 and (3:) means 3 to 400.
      if (!ltrim(a).empty() && !intexpr(a, i1)) { errmsg("Illegal expression " + strq(a) + "."); return; }
      if (!ltrim(b).empty() && !intexpr(b, i2)) { errmsg("Illegal expression " + strq(b) + "."); return; }
      // The padding and replacement below rely on these limits for a positive width within the 400
      // characters.
      if (!(1 <= i1 && i1 <= i2 && i2 <= kValLen)) {
        errmsg("Illegal substring selection " + strq(t) + ".");
        return;
      }
    }
  }
  if (name.empty()) {
    errmsg("Missing variable name.");
    return;
  }
  if (!validname(name)) {
    errmsg("Illegal variable name " + strq(name) + ".");
    return;
  }
  name = cutname(name);
  // A name not found within the mode's range becomes a global variable, even inside a macro;
  // locals come only from newlocal.
  int k = ivar(name, var, searchlimit(mode));
  bool made = false;
  if (k == 0) { k = newglobal(name); made = true; }
  // Kept for the roll-back. A variable made by this call falls back to "NULL", so a rejected first
  // assignment leaves it in the table, undefined.
  std::string saved = made ? std::string("NULL") : vardef[k];
  std::string nv;
  bool cut = false;
  if (elem > 0) {
    nv = assign_element(made ? std::string() : saved, elem, rtrim(value), cut);
  } else {
    std::string old = made ? std::string() : saved;
    // Padding to full length lets a substring lie beyond the present end. The new part is padded
    // or cut to the selected width: "abcdef" with (2:3) set to "X" becomes "aX def".
    old.resize(kValLen, ' ');
    std::string part = value;
    part.resize(i2 - i1 + 1, ' ');
    old.replace(i1 - 1, i2 - i1 + 1, part);
    nv = rtrim(old);
  }
  vardef[k] = nv;
  if (g_expvar) {
    // The hook works on a copy, which is cut and trimmed again because the hook may have
    // lengthened it.
    std::string v = vardef[k];
    g_expvar(name, v);
    vardef[k] = cutval(v);
  }
  if (haverr()) { vardef[k] = saved; return; }
  // For these names `update` runs once the value is in the table, and an error it raises also
  // restores the old value.
  if (name == "echo" || name == "timing" || name == "prompt" || name == "protocol" || name == "info") {
    if (name == "protocol") protocol_retry();
    update(name);
    if (haverr()) { vardef[k] = saved; return; }
  }
  // Reported last, because the error flag raised by the message would make the tests above undo
  // the assignment.
  listcut(cut, name);
}

namespace {

// True when a later entry of the table carries the same name.
std::vector<bool> hiddenflags() {
  std::vector<bool> h(nvar + 1, false);
  for (int i = 1; i <= nvar; ++i)
    for (int j = i + 1; j <= nvar; ++j)
      if (var[j] == var[i]) { h[i] = true; break; }
  return h;
}

bool anymatch(const std::string& name, Words& par, int count) {
  for (int i = 0; i < count; ++i)
    if (match(name, rtrim(par[i]))) return true;
  return false;
}

// Level starts above k move down with their entries. A start equal to k stays, since the next
// entry slides into that place: with a start of 5, removing entry 3 gives 4, while removing entry
// 5 leaves 5.
void removevar(int k) {
  var.erase(var.begin() + k);
  vardef.erase(vardef.begin() + k);
  --nvar;
  for (int u = 11; u <= iunit; ++u)
    if (nlvar[u] > k) --nlvar[u];
}

// Run after every unset, as any of these variables may have been removed.
void reapply() {
  for (const char* n : {"echo", "timing", "prompt", "protocol", "info"}) update(n);
}

void listvars(const std::string& cmd, Words& par, int count) {
  // Inside a macro, show, external and global list only the global variables, while set covers the
  // locals too.
  int limit = (cmd == "set" || cmd == "unset" || iunit <= kTerm) ? nvar : nlvar[11] - 1;
  std::vector<bool> hidden = hiddenflags();
  bool show = cmd == "show";
  std::vector<bool> skip(nvar + 1, false);
  if (cmd == "set")
    for (int u = 11; u < iunit; ++u)
      for (int i = nlvar[u]; i <= nlvar[u] + count && i <= nvar; ++i)
        if (i >= 1) skip[i] = true;
  std::vector<int> shown;
  for (int i = 1; i <= limit; ++i) {
    if (skip[i]) continue;
    if (hidden[i] && !show) continue;
    // Undefined variables are left out of a full listing but appear when a pattern matches their
    // name.
    bool ok = count == 0 ? !isnull(vardef[i]) : anymatch(var[i], par, count);
    if (ok) shown.push_back(i);
  }
  if (shown.empty()) {
    putlin(2, cmd == "set" ? "No variables defined." : "No global variables defined.");
    return;
  }
  int w = 0;
  for (int i : shown) w = std::max(w, static_cast<int>(var[i].size()));
  for (int i : shown)
    putlin(2, strn(var[i], -w) + " = " + strp(vardef[i]) + (hidden[i] ? " (hidden)" : ""));
}

}  // namespace

// Joins the words into one text and looks for the first "=". With one, the command is an
// assignment passed to setvar; without one, unset removes variables and the other commands, except
// eval, list them.
void cmdset(const std::string& cmd, Words& par, int count) {
  // Each word as it stands: a quoted word keeps its trailing blanks.
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += par[i];
  }
  text = ltrim(text);
  if (text.size() > kValLen) text.resize(kValLen);
  size_t k = text.find('=');
  bool literal = false;
  // ":=" stores the text as it stands. It matters only for external and global, since set never
  // evaluates and eval always does: "global n := 2+3" stores "2+3", while "global n = 2+3" stores
  // the result.
  if (k != std::string::npos && k >= 1 && text[k - 1] == ':') {
    text[k - 1] = ' ';
    literal = true;
  }
  if (k != std::string::npos) {
    if (cmd == "unset" || cmd == "show") { errmsg("Illegal parameter \"=\"."); return; }
    std::string name = rtrim(text.substr(0, k));
    if (k == 0 || ltrim(name).empty()) { errmsg("Missing variable name."); return; }
    std::string val = ltrim(text.substr(k + 1));
    bool evaluate = cmd == "eval" || ((cmd == "external" || cmd == "global") && !literal);
    if (evaluate) {
      std::string out;
      if (!evaltext(val, out)) {
        errmsg("Illegal expression \"" + strp(rtrim(val)) + "\".");
        return;
      }
      val = out;
    }
    int mode = cmd == "external" ? 1 : cmd == "global" ? 2 : 0;
    setvar(name, val, mode);
    return;
  }
  if (cmd == "eval") { errmsg("Missing \"=\"."); return; }
  if (cmd == "unset") {
    if (count > 0) {
      std::vector<bool> hidden = hiddenflags();
      // Going downwards, a removal shifts only entries already visited, so the flags computed once
      // stay valid for the rest. Only the newest variable of a name is removed, and an older one
      // it hid becomes visible again.
      for (int i = nvar; i >= 1; --i)
        if (!hidden[i] && anymatch(var[i], par, count)) removevar(i);
    }
    reapply();
    return;
  }
  listvars(cmd, par, count);
}

void cmdali(Words& par, int count) {
  if (count == 0) {
    if (nalias == 0) { putlin(2, "No aliases."); return; }
    putlin(2, "Aliases:");
    int w = 0;
    for (int i = 1; i <= nalias; ++i) w = std::max(w, static_cast<int>(alias[i].size()));
    for (int i = 1; i <= nalias; ++i) putlin(2, strn(alias[i], -w) + "  " + strp(alidef[i]));
    return;
  }
  if (count != 2) { errmsg("Illegal number of parameters."); return; }
  std::string name = cutname(par[0]);
  std::string def = cutval(par[1]);
  // Stops at the first name not below the new one, which is either the alias to redefine or the
  // place that keeps the order. With "a" and "c" present, "b" goes in at position 2.
  int pos = 1;
  while (pos <= nalias && alias[pos] < name) ++pos;
  if (pos <= nalias && alias[pos] == name) { alidef[pos] = def; return; }
  alias.insert(alias.begin() + pos, name);
  alidef.insert(alidef.begin() + pos, def);
  ++nalias;
}

namespace {

// Joins the items with "," into a value of at most 400 characters; true when
// the list had to be cut.
template <class T, class F>
bool joinlist(const std::vector<T>& v, int n, std::string& text, F item) {
  text.clear();
  for (int i = 0; i < n && i < static_cast<int>(v.size()); ++i) {
    if (i) text += ',';
    text += item(v[i]);
    // Stops early on long lists but leaves the text over the limit, so that the test after the
    // loop still sees the cut.
    if (text.size() > kValLen) break;
  }
  bool cut = text.size() > kValLen;
  text = cutval(text);
  return cut;
}

bool joini(const std::vector<int>& v, int n, std::string& t) { return joinlist(v, n, t, intstr); }
bool joinr(const std::vector<double>& v, int n, std::string& t) {
  // Six significant digits are kept, so reals stored by impr and read back by expr may come back
  // rounded.
  return joinlist(v, n, t, [](double x) { return numstr(x, 6); });
}
bool joins(const std::vector<std::string>& v, int n, std::string& t) { return joinlist(v, n, t, rtrim); }

}  // namespace

void listi(const std::vector<int>& v, int n, std::string& text) { listcut(joini(v, n, text), ""); }
void listr(const std::vector<double>& v, int n, std::string& text) { listcut(joinr(v, n, text), ""); }
void lists(const std::vector<std::string>& v, int n, std::string& text) { listcut(joins(v, n, text), ""); }
// The variable receives the list cut to 400 characters; the cut is reported
// after the assignment, which an error flag set before it would undo.
void impi(const std::string& name, const std::vector<int>& v, int n) {
  std::string t;
  bool cut = joini(v, n, t);
  // Mode 0 writes to the newest variable of that name, which may be a local of the running macro.
  setvar(name, t, 0);
  listcut(cut, name);
}
void impr(const std::string& name, const std::vector<double>& v, int n) {
  std::string t;
  bool cut = joinr(v, n, t);
  setvar(name, t, 0);
  listcut(cut, name);
}
void imps(const std::string& name, const std::vector<std::string>& v, int n) {
  std::string t;
  bool cut = joins(v, n, t);
  setvar(name, t, 0);
  listcut(cut, name);
}

namespace {

std::vector<std::string> items(const std::string& text) {
  std::string s = rtrim(text);
  std::vector<std::string> out;
  // A blank text has no items, whereas "," has two blank ones and "1,,3" has three.
  if (s.empty()) return out;
  size_t from = 0;
  for (size_t p : separators(s)) {
    out.push_back(s.substr(from, p - from));
    from = p + 1;
  }
  out.push_back(s.substr(from));
  return out;
}

// maxlen limits the characters examined, blanks included, not the characters kept.
std::string noblanks(const std::string& s, size_t maxlen) {
  std::string r;
  for (size_t i = 0; i < s.size() && i < maxlen; ++i)
    if (s[i] != ' ') r += s[i];
  return r;
}

}  // namespace

// With too many items the error flag is set, yet the first n are still read. With fewer than n,
// the remaining entries keep what the vector held. The text is then rebuilt from all n entries,
// even after a failure.
void expi(std::string& text, std::vector<int>& v, int& n) {
  std::vector<std::string> it = items(text);
  int m = static_cast<int>(it.size());
  if (n == 0) n = m;
  if (static_cast<int>(v.size()) < n) v.resize(n, 0);
  if (m > n) seterror();
  for (int i = 0; i < m && i < n; ++i) {
    std::string s = noblanks(it[i], 15);
    if (s.empty()) { v[i] = 0; continue; }
    // A number beyond 32 bits is refused rather than wrapped.
    int x = 0;
    // Leaves the loop at the first bad item, so this entry and the later ones keep their earlier
    // values.
    if (!exprutil::toint(s, x, 15)) { seterror(); break; }
    v[i] = x;
  }
  listi(v, n, text);
}

// Follows the steps of expi. The vector keeps the values as read, while the rewritten text shows
// them with six digits.
void expr(std::string& text, std::vector<double>& v, int& n) {
  std::vector<std::string> it = items(text);
  int m = static_cast<int>(it.size());
  if (n == 0) n = m;
  if (static_cast<int>(v.size()) < n) v.resize(n, 0.0);
  if (m > n) seterror();
  for (int i = 0; i < m && i < n; ++i) {
    std::string s = noblanks(it[i], 20);
    if (s.empty()) { v[i] = 0.0; continue; }
    // The language's own number form: D exponents, no hexadecimal, no
    // infinities or NaNs.
    double x = 0.0;
    if (!exprutil::toreal(s, x, 20)) { seterror(); break; }
    v[i] = x;
  }
  listr(v, n, text);
}

// Here n is never changed, and n 0 makes any item an error. The text is written back with all n
// entries: "a,b" with n 3 and an empty vector becomes "a,b,".
void exps(std::string& text, std::vector<std::string>& v, int& n) {
  std::vector<std::string> it = items(text);
  int m = static_cast<int>(it.size());
  if (m > n) seterror();
  if (static_cast<int>(v.size()) < n) v.resize(n);
  for (int i = 0; i < m && i < n; ++i) v[i] = it[i];
  lists(v, n, text);
}

// Appends without touching nlvar, so the level's start index must already be set for droplocals to
// find the entry.
void newlocal(const std::string& name, const std::string& value) {
  var.push_back(cutname(name));
  vardef.push_back(cutval(value));
  ++nvar;
}

// Truncates the table at the level's first local, which also drops the locals of deeper levels
// stored behind it. With nlvar[u] 8 and nvar 10, keep is 7 and the vectors keep 8 entries, because
// entry 0 is unused.
void droplocals(int u) {
  if (u <= kTerm || nlvar[u] < 1) return;
  int keep = nlvar[u] - 1;
  if (keep < nvar) {
    var.resize(keep + 1);
    vardef.resize(keep + 1);
    nvar = keep;
  }
}
