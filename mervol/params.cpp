// Option specs and parameter parsing: `params`, the getters, `setcmd` and the
// macro command `syntax`.
#include "mervol/params.h"

#include <cmath>

#include "mervol/expr.h"
#include "mervol/expr_util.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"

// Turns a command's words into typed values by a one-line spec. Each parse runs in three stages
// that stop at the first failure: the spec is read into tables, the words are matched against the
// entries, then gaps are filled from default variables and the parameter values converted. The
// results live in one global record beside private tables, and every parse overwrites both, so a
// handler must fetch what it needs before the next parse. The getters look entries up by exact
// name in that record. The macro command at the end runs the same stages on a macro's own
// arguments and writes the results back as variables.
ParamData paramdata;

namespace {

// Consulted in convert for single "@i" and "@r" numbers only; ranges are tested against their
// format's bounds alone.
OptionCheck g_optioncheck = nullptr;

// True while the spec comes from a user's `syntax` command: a spec beyond the
// limits is then the user's error; in a handler's spec it is a programming
// error and fatal.
bool g_userspec = false;

// The options of a user's `syntax` spec are the macro's own: no range of
// the program's quantities applies to them.
bool checked(int k, double v) { return g_userspec || !g_optioncheck || g_optioncheck(paramdata.pnam[k], v); }

constexpr int kMax = ParamData::kMax;
constexpr int kNameLen = 32;
// Longer than a word is expected to be, so an entry with this minimum length is not found by name
// and is filled by position or from a default variable.
constexpr int kNoTyping = 100000;
// Preset for both ends of an "@rr" range. convert compares with == to see whether an end is still
// open, so the preset and the test must use this same constant.
constexpr double kRealEnd = 100000002004087734272.0;  // 1e20 in single precision

// Private tables of the current parse (index 0 unused).
struct SpecTables {
  // The default is kept here as well as in pval, because a range with an open end takes that end
  // from the default after pval has been overwritten by the user's text.
  std::string fmt[kMax + 1], def[kMax + 1];
  // req marks an entry without a default; needeq marks one written with "==", whose bare name is
  // then treated as an ordinary value.
  bool req[kMax + 1] = {}, needeq[kMax + 1] = {};
  // excl holds the index of the first entry of the group, which for a parameter or a lone flag is
  // its own index. minlen is 0 when the name sets no minimum.
  int excl[kMax + 1] = {}, minlen[kMax + 1] = {};
  bool star = false, dstar = false;
  // How many leading entries may be filled by word position.
  int npos = 0;
};
SpecTables spec_t;

// Callers return false right after this, which matters for a user's spec, where only an error is
// printed and execution goes on.
void spec_limit(const std::string& text) {
  if (g_userspec) errmsg(text);
  else fatmsg(text);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string prefix_of(const std::string& text) {
  if (text.find('=') != std::string::npos) return "";
  std::string t = text;
  size_t s = t.find_last_of('/');
  if (s != std::string::npos) t = t.substr(s + 1);
  // The cut leaves up to 32 characters and the "_" comes on top. "plot ps" becomes "plot_ps_"; a
  // prefix of 33 characters is already too long for default_name to build anything from it.
  t = exprutil::rtrim(exprutil::ltrim(t)).substr(0, kNameLen);
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 33) c = '_';
  return t + "_";
}

// Reads the spec into the tables; false (with a message) on a spec beyond the limits.
bool read_spec(const std::string& spec0) {
  ParamData& p = paramdata;
  SpecTables& s = spec_t;
  std::string spec = spec0;
  size_t colon = spec.find(':');
  // A colon marks a prefix only when it stands before the first "=", so one inside a default value
  // stays part of the spec. Without any "=", find gives npos, which is larger than the colon's
  // position, and the prefix is still recognised. With no prefix here, the one set earlier by
  // setcmd remains in force.
  if (colon != std::string::npos && spec.find('=') > colon) {
    p.prefix = prefix_of(spec.substr(0, colon));
    spec = exprutil::ltrim(spec.substr(colon + 1));
  }
  spec = spec.substr(0, 400);
  s.star = s.dstar = false;
  // -1 means that no star was seen; the end of the function then lets all parameters be filled by
  // position.
  s.npos = -1;
  p.npar = 0;
  int n = 0;
  size_t i = 0;
  bool sawoption = false;
  while (true) {
    while (i < spec.size() && static_cast<unsigned char>(spec[i]) <= 32) ++i;
    if (i >= spec.size()) break;
    size_t j = i;
    while (j < spec.size() && static_cast<unsigned char>(spec[j]) > 32) ++j;
    std::string item = spec.substr(i, j - i);
    i = j;
    if (item == "*" || item == "**") {
      (item == "*" ? s.star : s.dstar) = true;
      // Entries after the star can be reached only by name. A spec that begins with "**" gets 0,
      // so no word is taken by position.
      s.npos = n;
      continue;
    }
    size_t eq = item.find('=');
    std::vector<std::string> names;
    // An item without "=" is a flag or a group of exclusive flags: "a|b|c" makes three entries
    // that share the first one's index in excl.
    if (eq == std::string::npos) {
      size_t a = 0;
      while (true) {
        size_t b = item.find('|', a);
        names.push_back(item.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
      }
    } else {
      names.push_back(item.substr(0, eq));
    }
    if (n + static_cast<int>(names.size()) > kMax) {
      spec_limit("Too many entries in option spec " + strq(spec0) + ".");
      return false;
    }
    int first = n + 1;
    for (const std::string& nm : names) {
      // A name with a "*" may be one character longer, because the star is erased below.
      if (nm.size() > static_cast<size_t>(kNameLen) + (nm.find('*') != std::string::npos)) {
        spec_limit("Option name " + strq(nm) + " too long.");
        return false;
      }
      ++n;
      p.pnam[n] = nm;
      p.havep[n] = false;
      p.havex[n] = false;
      s.excl[n] = first;
      s.req[n] = s.needeq[n] = false;
      s.fmt[n].clear();
      s.def[n].clear();
    }
    if (eq == std::string::npos) {
      sawoption = true;
      continue;
    }
    // Parameters must come first: is_option tells the two kinds apart only by comparing the index
    // with npar.
    if (sawoption) {
      spec_limit("Option spec " + strq(spec0) + " lists an option before a parameter.");
      return false;
    }
    std::string rest = item.substr(eq + 1);
    if (!rest.empty() && rest[0] == '=') {
      s.needeq[n] = true;
      rest = rest.substr(1);
    }
    // The last "=" separates format and default unless it belongs to "<=". "0.0<@r=1.0" gives the
    // format "0.0<@r" and the default "1.0", while "0<@i<=9" is all format and makes the parameter
    // required.
    size_t last = rest.rfind('=');
    if (last != std::string::npos && !(last > 0 && rest[last - 1] == '<')) {
      s.fmt[n] = rest.substr(0, last);
      s.def[n] = rest.substr(last + 1);
    } else {
      s.fmt[n] = rest;
      s.req[n] = true;
    }
    // Starting from the default means that an entry nobody supplies goes through the same
    // conversion as a typed value.
    p.pval[n] = s.def[n];
    p.npar = n;
  }
  for (int k = 1; k <= n; ++k) {
    size_t st = p.pnam[k].find('*');
    s.minlen[k] = 0;
    if (st == std::string::npos) continue;
    // The star's position is the number of characters before it: "app*end" is stored as "append"
    // with a minimum of 3. A star in front bars the name from being typed.
    s.minlen[k] = st == 0 ? kNoTyping : static_cast<int>(st);
    p.pnam[k].erase(st, 1);
  }
  p.nopt = n;
  if (s.npos < 0) s.npos = p.npar;
  return true;
}

// Entry of the name in spec order: exact match first, else a unique
// abbreviation; 0 none, -1 ambiguous.
int lookup(const std::string& name) {
  int found = 0;
  for (int k = 1; k <= paramdata.nopt; ++k) {
    const std::string& e = paramdata.pnam[k];
    if (e == name) {
      found = k;
      break;
    }
    if (e.compare(0, name.size(), name) == 0 && e.size() > name.size()) {
      // A second abbreviation match ends the search, so an exact name further down the list is not
      // reached.
      if (found) return -1;
      found = k;
    }
  }
  // Applied after the search, to the winning entry only: with "app*end", the word "ap" counts as
  // no match.
  if (found > 0 && spec_t.minlen[found] > static_cast<int>(name.size())) return 0;
  return found;
}

bool is_option(int k) { return k > paramdata.npar; }

void set_option(int k) {
  paramdata.havep[k] = true;
  // Marking the group's first entry blocks its other members, both as later words and as default
  // variables.
  paramdata.havex[spec_t.excl[k]] = true;
}

// Matches the words against the entries; unconsumed words move to the front.
bool match_words(Words& words, int& count) {
  ParamData& p = paramdata;
  const SpecTables& s = spec_t;
  // Without a star each word needs an entry of its own. words is zero-based, so words[p.nopt] is
  // the first word too many.
  if (count > p.nopt && !s.star && !s.dstar) {
    errmsg("Illegal parameter " + strq(words[p.nopt]) + ".");
    return false;
  }
  int kept = 0;
  for (int j = 1; j <= count; ++j) {
    std::string word = words[j - 1];
    // The leading run of name characters sorts the words: "x=3" is named, "12" is bare, and "1.5"
    // or an empty word is positional.
    size_t q = 0;
    while (q < word.size() && is_name_char(word[q])) ++q;
    bool named = q < word.size() && word[q] == '=';
    bool bare = q == word.size() && !exprutil::rtrim(word).empty();
    bool stays = false, positional = !named && !bare;
    if (named) {
      std::string name = word.substr(0, q);
      int k = lookup(name);
      // "**" lets only unknown names through; an ambiguous abbreviation is refused even then.
      if (k == 0 && s.dstar) {
        stays = true;
      } else if (k == 0) {
        errmsg("Unknown parameter name \"" + strp(name) + "\".");
        return false;
      } else if (k < 0) {
        errmsg("Ambiguous parameter name \"" + strp(name) + "\".");
        return false;
      } else if (is_option(k)) {
        errmsg("Option " + strq(p.pnam[k]) + " must not have a value.");
        return false;
      } else if (p.havep[k]) {
        errmsg("Duplicate parameter " + strq(p.pnam[k]) + ".");
        return false;
      } else {
        p.pval[k] = word.substr(q + 1);
        p.havep[k] = true;
      }
    } else if (bare) {
      int k = lookup(word);
      // A bare word counts as a name only from four characters on, or from the full length of a
      // shorter name. For "append", "appe" is the option but "app" is tried as a positional value.
      // A bare parameter name is an error unless the spec used "==", which makes it a plain value.
      if (k <= 0 || word.size() < std::min<size_t>(4, p.pnam[k].size()) ||
          (!is_option(k) && s.needeq[k])) {
        positional = true;
      } else if (!is_option(k)) {
        errmsg("Missing value for parameter " + strq(p.pnam[k]) + ".");
        return false;
      } else if (p.havex[s.excl[k]] || p.havep[k]) {
        errmsg("Duplicate or contradicting option " + strq(p.pnam[k]) + ".");
        return false;
      } else {
        set_option(k);
      }
    }
    if (positional) {
      // The position is the word's own index, not the next free entry. With entries a and b, the
      // words "b=1 5" fail as a duplicate, because the second word also belongs to b.
      if (j <= s.npos) {
        if (p.havep[j]) {
          errmsg("Duplicate parameter " + strq(p.pnam[j]) + ".");
          return false;
        }
        if (is_option(j)) set_option(j);
        else p.pval[j] = word, p.havep[j] = true;
      } else if (s.star || s.dstar) {
        stays = true;
      } else {
        errmsg("Illegal parameter " + strq(word) + ".");
        return false;
      }
    }
    // kept is at most j - 1 here, so compacting in place overwrites only words already read and
    // keeps their order.
    if (stays) words[kept++] = word;
  }
  count = kept;
  return true;
}

// The default variable's name of entry k, blank when none can exist.
std::string default_name(int k) {
  std::string pre = exprutil::rtrim(paramdata.prefix);
  if (pre.empty()) return "";
  std::string n = pre + paramdata.pnam[k];
  // An over-long name is dropped rather than cut, since a cut name could find a different
  // variable.
  return n.size() > static_cast<size_t>(kNameLen) ? "" : n;
}

struct Bounds {
  bool lo = false, hi = false, lostrict = false, histrict = false;
  std::string lotext, hitext;
};

// For "0<@i<=9" the "<" before the "@" gives a strict lower bound 0, and the "<=" after it an
// inclusive upper bound 9, so 1 to 9 pass.
Bounds bounds_of(const std::string& fmt) {
  Bounds b;
  size_t at = fmt.find('@');
  size_t first = fmt.find('<');
  if (first != std::string::npos && first < at) {
    b.lo = true;
    b.lotext = fmt.substr(0, first);
    b.lostrict = !(first + 1 < fmt.size() && fmt[first + 1] == '=');
  }
  size_t last = fmt.rfind('<');
  if (last != std::string::npos && last > at) {
    b.hi = true;
    b.histrict = !(last + 1 < fmt.size() && fmt[last + 1] == '=');
    b.hitext = fmt.substr(last + (b.histrict ? 1 : 2));
  }
  // "@r=1.0..20.0": both ends of an allowed range, ends included.
  size_t eq = at == std::string::npos ? std::string::npos : fmt.find('=', at);
  // read_spec leaves such a range in the format only when another "=" follows it: "@r=1..20=5" has
  // the range 1 to 20 and the default 5, whereas in "@ii=1..10" the 1..10 is the default.
  size_t dots = eq == std::string::npos ? std::string::npos : fmt.find("..", eq);
  if (dots != std::string::npos) {
    b.lo = b.hi = true;
    b.lostrict = b.histrict = false;
    b.lotext = fmt.substr(eq + 1, dots - eq - 1);
    b.hitext = fmt.substr(dots + 2);
  }
  return b;
}

std::string noblanks(const std::string& t) {
  std::string r;
  for (char c : t)
    if (c != ' ') r += c;
  return r;
}

// Bounds are plain numbers; a bound that is not one is ignored.
template <class T>
bool within(const Bounds& b, T first, T last, bool integer) {
  auto num = [&](const std::string& t, double& v) {
    int i;
    if (integer) return exprutil::toint(noblanks(t), i, 20) ? (v = i, true) : false;
    return exprutil::toreal(noblanks(t.substr(0, 40)), v, 40);
  };
  double v;
  // Testing first against the lower and last against the upper bound covers a whole range only
  // because convert has already refused first above last. The negated comparisons make a NaN fail
  // against a bound.
  if (b.lo && num(b.lotext, v) && (b.lostrict ? !(first > v) : !(first >= v))) return false;
  if (b.hi && num(b.hitext, v) && (b.histrict ? !(last < v) : !(last <= v))) return false;
  return true;
}

// Replaces the text in pval by its normal form and stores the numbers in ipar or rpar. The double
// forms "@ii" and "@rr" must be tested before "@i" and "@r", which are also found inside them.
bool convert(int k) {
  ParamData& p = paramdata;
  const std::string& fmt = spec_t.fmt[k];
  std::string& val = p.pval[k];
  bool blank = exprutil::rtrim(val).empty();
  if (exprutil::rtrim(fmt).empty()) return blank;
  if (fmt == "*") return true;
  if (fmt.compare(0, 2, "@f") == 0) return true;  // extension added by the caller
  int flag;
  if (fmt.find("@ii") != std::string::npos) {
    if (blank) return false;
    int f = -10000000, l = 10000000;
    bool err;
    rangei(val, f, l, err);
    if (err) return false;
    if (!exprutil::rtrim(spec_t.def[k]).empty()) {
      int df = -10000000, dl = 10000000;
      rangei(spec_t.def[k], df, dl, err);
      if (!err) {
        // An end still at its preset counts as not given. With the default 1..10, if rangei sets
        // only f, to 3, then l becomes 10 and the value reads "3,10".
        if (f == -10000000) f = df;
        if (l == 10000000) l = dl;
      }
    }
    if (f > l || !within(bounds_of(fmt), f, l, true)) return false;
    p.ipar[0][k] = f, p.ipar[1][k] = l;
    val = intstr(f) + "," + intstr(l);
    return true;
  }
  if (fmt.find("@i") != std::string::npos) {
    int v = ieva(val, flag);
    if (flag != 0 || !within(bounds_of(fmt), v, v, true) || !checked(k, v)) return false;
    p.ipar[0][k] = v;
    val = intstr(v);
    return true;
  }
  if (fmt.find("@rr") != std::string::npos) {
    if (blank) return false;
    double f = -kRealEnd, l = kRealEnd;
    bool err;
    ranger(val, f, l, err);
    if (err) return false;
    if (!exprutil::rtrim(spec_t.def[k]).empty()) {
      double df = -kRealEnd, dl = kRealEnd;
      ranger(spec_t.def[k], df, dl, err);
      if (!err) {
        if (f == -kRealEnd) f = df;
        if (l == kRealEnd) l = dl;
      }
    }
    if (f > l || !within(bounds_of(fmt), f, l, false)) return false;
    p.rpar[0][k] = f, p.rpar[1][k] = l;
    val = numstr(f, 6) + "," + numstr(l, 6);
    return true;
  }
  if (fmt.find("@r") != std::string::npos) {
    double v = reva(val, flag);
    // No option takes an infinite or undefined number.
    if (flag != 0 || !std::isfinite(v) || !within(bounds_of(fmt), v, v, false) || !checked(k, v)) return false;
    p.rpar[0][k] = v;
    val = numstr(v, 6);
    return true;
  }
  std::string w = exprutil::rtrim(val);
  int pos = inlist(w, fmt + "*");
  if (pos < 1) return false;
  val = w;
  // The choice's position, counted from 1, is what iparam returns for a list format.
  p.ipar[0][k] = pos;
  return true;
}

// File-name formats: the extension, possibly from an earlier parameter.
bool file_extension(int k) {
  ParamData& p = paramdata;
  std::string src = spec_t.fmt[k].substr(2);
  size_t d = src.find('$');
  if (d != std::string::npos) {
    std::string name = src.substr(d + 1);
    int j = 0;
    // Only earlier parameters are searched, since a later one has not been converted yet. With the
    // format "@f.$type" and type holding "ps", the extension becomes ".ps".
    for (int i = 1; i < k; ++i)
      if (p.pnam[i] == name) j = i;
    if (j == 0) {
      errmsg("Illegal use of \"$\" in format.");
      return false;
    }
    src = src.substr(0, d) + exprutil::rtrim(p.pval[j]);
  }
  appext(p.pval[k], src);
  return true;
}

std::vector<std::string> g_left;

// What a value of entry k must be, as a line that says what to give; empty
// where the format says nothing a user could act on.
std::string value_wanted(int k) {
  const std::string& fmt = spec_t.fmt[k];
  const bool integer = fmt.find("@i") != std::string::npos, real = fmt.find("@r") != std::string::npos;
  if (integer || real) {
    const bool range = fmt.find("@ii") != std::string::npos || fmt.find("@rr") != std::string::npos;
    std::string text = range ? (integer ? "a range a..b of whole numbers, a not above b,"
                                        : "a range a..b of numbers, a not above b,")
                             : (integer ? "a whole number" : "a number");
    // Bounds of 1e9 and more stand for no bound at all.
    auto real_bound = [](const std::string& t) {
      double v;
      return exprutil::toreal(noblanks(t.substr(0, 40)), v, 40) && std::fabs(v) < 1e9;
    };
    const Bounds b = bounds_of(fmt);
    const bool lo = b.lo && real_bound(b.lotext), hi = b.hi && real_bound(b.hitext);
    if (lo) text += (b.lostrict ? " above " : " at least ") + noblanks(b.lotext);
    if (hi) text += std::string(lo ? " and" : "") + (b.histrict ? " below " : " at most ") + noblanks(b.hitext);
    // The range wording ends in a comma so that bounds can follow; without bounds it is removed.
    // For comparison, "0<@i<=9" reads "Give a whole number above 0 and at most 9."
    if (range && text.back() == ',') text.pop_back();
    return "Give " + text + ".";
  }
  if (fmt.empty() || fmt.find_first_of("@*") != std::string::npos) return std::string();
  std::string words;
  size_t from = 0;
  while (from <= fmt.size()) {
    size_t bar = fmt.find('|', from);
    if (bar == std::string::npos) bar = fmt.size();
    // Empty choices are left out of the hint.
    const std::string w = noblanks(fmt.substr(from, bar - from));
    if (!w.empty()) words += (words.empty() ? "" : ", ") + w;
    from = bar + 1;
  }
  if (words.empty()) return std::string();
  return words.find(',') == std::string::npos ? "It takes only \"" + words + "\"." : "Give one of: " + words + ".";
}

// `hint`: the value failed its format (else the command refuses it for its
// own reasons, which the format does not tell).
void illegal_value(int k, bool hint = true) {
  const ParamData& p = paramdata;
  // Quotes given rather than pval, which conversion may have rewritten.
  std::string msg = "Illegal value " + strq(p.given[k]) + " for parameter " + strq(p.pnam[k]);
  if (!p.from[k].empty()) msg += " from variable " + strq(p.from[k]);
  const std::string wanted = hint ? value_wanted(k) : std::string();
  errmsg(msg + "." + (wanted.empty() ? "" : "@/" + wanted));
}

bool defaults_and_convert() {
  ParamData& p = paramdata;
  for (int k = p.npar + 1; k <= p.nopt; ++k) {
    // A typed flag outranks the default variables of its whole group. Among the variables, the
    // first member in spec order that evaluates to true wins, because set_option then blocks the
    // rest.
    if (p.havep[k] || p.havex[spec_t.excl[k]]) continue;
    std::string vn = default_name(k);
    int v = vn.empty() ? 0 : findvar(vn);
    if (v == 0) continue;
    int flag;
    bool on = leva(vardata::vardef[v], flag);
    if (flag != 0) {
      errmsg("Illegal value " + strq(vardata::vardef[v]) + " for option " + strq(p.pnam[k]) +
             " from variable " + strq(vn) + ".");
      return false;
    }
    if (on) set_option(k);
  }
  // The order must stay ascending: a file name's extension may be taken from the converted value
  // of an earlier parameter.
  for (int k = 1; k <= p.npar; ++k) {
    std::string vn;
    if (!p.havep[k]) {
      std::string n = default_name(k);
      int v = n.empty() ? 0 : findvar(n);
      if (v > 0) {
        p.pval[k] = vardata::vardef[v];
        // A default variable counts as given: it satisfies a required parameter, and havpar
        // reports it.
        p.havep[k] = true;
        vn = n;
      }
    }
    if (spec_t.req[k] && !p.havep[k]) {
      // A word such as stepz=10 that no parameter took is named with it.
      std::string left;
      for (const std::string& w : g_left) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos && eq > 0) {
          left = w.substr(0, eq);
          break;
        }
      }
      errmsg("Missing parameter " + strq(p.pnam[k]) + "." +
             (left.empty() ? "" : "@/" + strq(left) + " is no parameter of the command: give " + p.pnam[k] + "=value."));
      return false;
    }
    p.given[k] = p.pval[k];
    p.from[k] = vn;
    if (!convert(k)) {
      illegal_value(k);
      return false;
    }
    if (spec_t.fmt[k].compare(0, 2, "@f") == 0 && !file_extension(k)) return false;
  }
  return true;
}

bool parse(Words& words, int& count, const std::string& spec) {
  // count may exceed the vector's size; the added empty words keep the indexing in match_words
  // within bounds.
  if (static_cast<int>(words.size()) < count) words.resize(count);
  if (!read_spec(spec) || !match_words(words, count)) return false;
  // The words no parameter took, for a refusal that names a misspelt one.
  g_left.assign(words.begin(), words.begin() + std::max(count, 0));
  return defaults_and_convert();
}

// Exact names of parameters only: neither an abbreviation nor a flag's name is accepted.
int param_index(const std::string& name) {
  for (int k = 1; k <= paramdata.npar; ++k)
    if (paramdata.pnam[k] == name) return k;
  fatmsg("Illegal parameter " + strq(name) + ".");
}

ParamsWatch g_watch = nullptr;

}  // namespace

void registeroptioncheck(OptionCheck check) { g_optioncheck = check; }

void watchparams(ParamsWatch watch) { g_watch = watch; }

bool paramsok(Words& words, int& count, const std::string& spec, const char* caller) {
  bool ok = parse(words, count, spec);
  // Called after failed parses too. cmdsyn calls parse directly and is not observed.
  if (g_watch) g_watch(spec, ok, caller);
  return ok;
}
void params(Words& words, int& count, const std::string& spec, const char* caller) {
  paramsok(words, count, spec, caller);
}

void setcmd(const std::string& command) { paramdata.prefix = prefix_of(command); }

std::string getpar(const std::string& name) { return paramdata.pval[param_index(name)]; }
void getpar(const std::string& name, std::string& value) { value = getpar(name); }
// Meaningful only for integer, integer range and choice formats. Other formats leave the slot
// untouched, and it is not cleared between parses.
int iparam(const std::string& name) { return paramdata.ipar[0][param_index(name)]; }
double rparam(const std::string& name) { return paramdata.rpar[0][param_index(name)]; }
void irange(const std::string& name, int& first, int& last) {
  int k = param_index(name);
  first = paramdata.ipar[0][k];
  last = paramdata.ipar[1][k];
}
void rrange(const std::string& name, double& first, double& last) {
  int k = param_index(name);
  first = paramdata.rpar[0][k];
  last = paramdata.rpar[1][k];
}
bool havpar(const std::string& name) { return paramdata.havep[param_index(name)]; }
void illegal(const std::string& name) { illegal_value(param_index(name), false); }
bool option(const std::string& name) {
  for (int k = paramdata.npar + 1; k <= paramdata.nopt; ++k)
    if (paramdata.pnam[k] == name) return paramdata.havep[k];
  fatmsg("Illegal option " + strq(name) + ".");
}

void cmdsyn(Words& words, int& count, int) {
  if (vardata::iunit <= vardata::kTerm) {
    errmsg("The \"syntax\" command is allowed only in macros.");
    return;
  }
  std::string spec;
  for (int i = 0; i < count; ++i) spec += (i ? " " : "") + words[i];
  int kn = findvar("nparam");
  int n = 0;
  if (kn > 0) exprutil::toint(vardata::vardef[kn], n, 20);
  // The macro's arguments sit in the variable slots right after "nparam", so their number is
  // limited to the slots that exist behind it. Without that variable n stays 0.
  n = std::max(0, std::min(n, vardata::nvar - kn));
  Words list(std::max(n, 1));
  for (int i = 0; i < n; ++i) list[i] = vardata::vardef[kn + 1 + i];
  int m = n;
  g_userspec = true;
  bool ok = parse(list, m, spec.substr(0, 400));
  // Reset before the result is looked at, so that a failed parse does not leave later handler
  // specs treated as a user's.
  g_userspec = false;
  if (!ok) return;
  // Unconsumed arguments move to the first slots and "nparam" is lowered to their number, so the
  // macro sees them as its remaining arguments.
  for (int i = 0; i < m; ++i) vardata::vardef[kn + 1 + i] = exprutil::rtrim(list[i]).substr(0, 400);
  if (kn > 0) vardata::vardef[kn] = intstr(m);
  const ParamData& p = paramdata;
  for (int k = 1; k <= p.nopt; ++k) {
    std::string value = k <= p.npar ? exprutil::rtrim(p.pval[k]).substr(0, 400)
                                    : (p.havep[k] ? "1" : "0");
    // Entries reuse the slots of the consumed arguments before new locals are made. With 3
    // arguments, 1 left over and 4 entries, the first two entries take the second and third slot
    // and the other two become new locals. Each consumed word filled a different entry, so no
    // freed slot keeps its old content.
    int slot = kn + m + k;
    if (kn > 0 && slot <= kn + n) {
      vardata::var[slot] = p.pnam[k];
      vardata::vardef[slot] = value;
    } else {
      newlocal(p.pnam[k], value);
    }
  }
}
