// Named functions of the expression language: the program's hook first, then
// clocks, random numbers, variables, files, macros, results and choices.
#include <sys/stat.h>

#include <cmath>
#include <utility>

#include "mervol/expr.h"
#include "mervol/expr_util.h"
#include "mervol/grafdata.h"
#include "mervol/numutil.h"
#include "mervol/results.h"
#include "mervol/special.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"

namespace {

// Answers function calls by name for the expression evaluator. intrin takes the name, a list of
// slot numbers and the operand array, offers the call to the registered hook, and otherwise picks
// a helper by the number of arguments and the type of the first one. Slot args[0] is both first
// argument and result, so the helpers overwrite it in place; they return false when they have no
// answer, which intrin turns into type 0. Variable lookups go through the shared vardata tables
// with the newest entry first.
SysfunHook g_sysfun = nullptr;

void set_int(Operand& r, int v) { r.type = kTypInt, r.ival = v; }
void set_real(Operand& r, double v) { r.type = kTypReal, r.rval = v; }
// A text operand carries its length in ival, so value and length are set together after trimming;
// code that fills sval directly has to set ival too.
void set_text(Operand& r, const std::string& v) {
  r.type = kTypText;
  r.sval = exprutil::rtrim(v);
  r.ival = static_cast<int>(r.sval.size());
}

bool in_macro() { return vardata::iunit > vardata::kTerm; }

// Whatever stat can reach counts, a directory as well as a regular file.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// Newest variable of that name among entries 1..n.
int find_in(const std::string& name, int n) {
  // Entries count from 1, which leaves 0 free to mean not found; an n below 1 searches nothing.
  for (int k = std::min(n, vardata::nvar); k >= 1; --k)
    if (vardata::var[k] == name) return k;
  return 0;
}

// Replaces the variable name in the first slot by its definition text, which is not evaluated.
// With one argument a missing variable gives an empty text; with two, the second argument is the
// default.
bool variable_function(const std::string& name, const int* args, int nargs, Operand* ops) {
  Operand& r = ops[args[0]];
  if (r.type != kTypText) return false;
  int n = vardata::nvar;
  // external and global stop the search just below an nlvar mark, that of the current unit or that
  // of unit kTerm + 1. With a mark of 12, entries 1 to 11 are searched. Outside a macro both
  // behave like val.
  if (in_macro() && name == "external") n = vardata::nlvar[vardata::iunit] - 1;
  if (in_macro() && name == "global") n = vardata::nlvar[vardata::kTerm + 1] - 1;
  int k = find_in(r.sval.substr(0, 32), n);
  // A null definition counts as missing, so it falls through to the empty text or the default.
  if (k > 0 && !isnull(vardata::vardef[k])) {
    set_text(r, vardata::vardef[k]);
    return true;
  }
  if (nargs == 1) {
    set_text(r, "");
    return true;
  }
  const Operand& d = ops[args[1]];
  if (d.type != kTypText) return false;
  // The default is copied as it stands, without the trimming that set_text does.
  r.sval = d.sval;
  r.ival = static_cast<int>(r.sval.size());
  return true;
}

// A name containing a directory mark is tried only as given; a plain name is tried in the
// directories listed in the newest variable called path, and the first hit ends the search.
bool existmacro(const std::string& name) {
  if (name.find_first_of("/]") != std::string::npos) return file_exists(name + vardata::extnsn);
  int k = find_in("path", vardata::nvar);
  if (k == 0) return false;
  std::string list = vardata::vardef[k];
  while (true) {
    list = exprutil::ltrim(list);
    if (list.empty()) return false;
    // For the list a,,b the passes see a, then an empty entry that is skipped, then b. On the last
    // entry c is npos, which ends the loop.
    size_t c = list.find(',');
    std::string dir = exprutil::rtrim(list.substr(0, c));
    list = c == std::string::npos ? std::string() : list.substr(c + 1);
    if (!dir.empty() && file_exists(dir + "/" + name + vardata::extnsn)) return true;
    if (c == std::string::npos) return false;
  }
}

// The windows of the plot state and the last fit's chi-square and probability.
bool plot_value(const std::string& name, Operand& r) {
  const GrafData& g = grafdata;
  // The table is rebuilt on each call, so it holds the current values of grafdata.
  const std::pair<const char*, double> values[] = {
      {"plotx0", g.xu0}, {"ploty0", g.yu0}, {"plotx1", g.xu1}, {"ploty1", g.yu1},
      {"viewx0", g.xd0}, {"viewy0", g.yd0}, {"viewx1", g.xd1}, {"viewy1", g.yd1},
      {"fitchisq", g.chisq}, {"fitprob", g.prob}};
  for (const auto& v : values)
    if (name == v.first) return set_real(r, v.second), true;
  return false;
}

bool no_args(const std::string& name, Operand& r) {
  if (name == "cputime") return set_real(r, timnow()), true;
  if (name == "walltime") return set_int(r, iwall()), true;
  if (name == "time") return set_text(r, uxtime()), true;
  if (name == "date") return set_text(r, uxdate()), true;
  if (name == "macro" || name == "fullmacro") {
    if (!in_macro()) return false;
    std::string f = exprutil::rtrim(vardata::filnam[vardata::iunit]);
    if (name == "macro") {
      // Both / and ] end a directory part: dir/plot.x gives plot.x for macro, while fullmacro
      // keeps the whole name.
      size_t s = f.find_last_of("/]");
      if (s != std::string::npos) f = f.substr(s + 1);
      f = exprutil::ltrim(f);
    }
    return set_text(r, f), true;
  }
  if (name == "rand" || name == "gauss") {
    // Without an argument the seed passed is 1; the forms of rand with arguments pass zero or a
    // negative seed instead.
    int seed = 1;
    return set_real(r, name == "rand" ? ran1(seed) : gasdev(seed)), true;
  }
  if (name == "getpid") return set_int(r, vardata::npid > 0 ? vardata::npid : igtpid()), true;
  if (name == "irank") return set_int(r, vardata::irank), true;
  if (name == "master") return set_int(r, vardata::irank == 0 ? 1 : 0), true;
  if (name == "maxint") return set_int(r, 2147483647), true;
  if (plot_value(name, r)) return true;
  if (name == "getcwd") return set_text(r, ugtcwd()), true;
  if (name == "gethostid") return set_int(r, igthid()), true;
  return false;
}

bool one_int(const std::string& name, Operand& r) {
  if (name == "rand") {
    int seed = -std::abs(r.ival);
    if (r.ival == INT32_MIN) seed = INT32_MIN;
    return set_real(r, ran1(seed)), true;
  }
  if (name == "fitpar" || name == "fiterr") {
    const GrafData& g = grafdata;
    const DynArray<double>& t = name == "fitpar" ? g.afit : g.dafit;
    int k = r.ival;
    // The number must lie within the fitted parameters and also within the array, since mfit alone
    // does not prove that the table is that long.
    if (k < 1 || k > g.mfit || k > t.capacity()) return false;
    return set_real(r, t(k)), true;
  }
  return false;
}

// Counts commas outside single quotes and adds one, so 1,'a,b',3 has three items. A doubled quote
// flips the flag twice and changes nothing.
int item_count(const std::string& value) {
  std::string v = exprutil::rtrim(value);
  if (v.empty() || isnull(v)) return 0;
  bool quote = false;
  int n = 1;
  for (char c : v) {
    if (c == '\'') quote = !quote;
    else if (c == ',' && !quote) ++n;
  }
  return n;
}

bool one_text(const std::string& name, Operand& r) {
  std::string t = r.sval;
  if (name == "lenstr" || name == "len_trim")
    return set_int(r, static_cast<int>(exprutil::rtrim(t).size())), true;
  if (name == "length") {
    int k = find_in(t.substr(0, 32), vardata::nvar);
    return set_int(r, k ? item_count(vardata::vardef[k]) : 0), true;
  }
  // exist is satisfied by an entry with a null definition, whereas def below also wants a
  // definition that is not null.
  if (name == "exist") return set_int(r, find_in(t.substr(0, 32), vardata::nvar) ? 1 : 0), true;
  if (name == "def") {
    int k = find_in(t.substr(0, 32), vardata::nvar);
    return set_int(r, k && !isnull(vardata::vardef[k]) ? 1 : 0), true;
  }
  if (name == "existfile") return set_int(r, file_exists(t.empty() ? " " : t) ? 1 : 0), true;
  if (name == "opened") return set_int(r, fileopen(t) ? 1 : 0), true;
  if (name == "mtime") {
    // A stamp that does not fit a non-negative 32-bit integer makes the call fail instead of being
    // cut.
    long long s = istamp(t);
    if (s < 0 || s > INT32_MAX) return false;
    return set_int(r, static_cast<int>(s)), true;
  }
  if (name == "existmacro") return set_int(r, existmacro(t) ? 1 : 0), true;
  if (name == "getenv") return set_text(r, ugtenv(t)), true;
  if (name == "result" || name == "existresult") {
    int i;
    double x;
    cplx c;
    std::string v;
    // The returned type tells which of the four outputs may be read; i and x have no starting
    // value.
    int type = result(t, i, x, c, v);
    if (name == "existresult") return set_int(r, type >= 1 && type <= 4 ? 1 : 0), true;
    if (type == kTypInt) set_int(r, i);
    else if (type == kTypReal) set_real(r, x);
    else if (type == kTypCplx) r.type = kTypCplx, r.cval = c;
    else if (type == kTypText) r.type = kTypText, r.sval = v, r.ival = static_cast<int>(v.size());
    else return false;
    return true;
  }
  return false;
}

bool two_args(const std::string& name, Operand& a, const Operand& b) {
  if (name == "match" || name == "indexr") {
    if (a.type != kTypText || b.type != kTypText) return false;
    int v = name == "match" ? (::match(a.sval, b.sval) ? 1 : 0) : indexr(a.sval, b.sval);
    return set_int(a, v), true;
  }
  if (name == "rand") {
    if (a.type != kTypInt || b.type != kTypInt || b.ival < 1) return false;
    // INT32_MIN has no positive counterpart in an int, so it is passed unchanged instead of going
    // through abs.
    int seed = a.ival == INT32_MIN ? INT32_MIN : -std::abs(a.ival);
    double v = 0.0;
    // rand(7,3) starts with seed -7, draws three numbers and returns the third. A count below 1
    // was refused above, so v always holds a draw.
    for (int i = 0; i < b.ival; ++i) v = ran1(seed);
    return set_real(a, v), true;
  }
  return false;
}

bool three_args(const std::string& name, Operand& a, const Operand& b, const Operand& c) {
  if (name != "if" || a.type != kTypInt) return false;
  // The chosen operand is copied whole, type included, so the two branches may differ in type.
  // Both were evaluated before this call.
  a = a.ival != 0 ? b : c;
  return true;
}

}  // namespace

// There is room for one hook: a later registration replaces the earlier one, and a null hook turns
// the step off.
void register_sysfun(SysfunHook hook) { g_sysfun = hook; }

// Even with nargs 0, args[0] must name a valid slot, because the result is written there.
void intrin(const std::string& fname, const int* args, int nargs, Operand* ops) {
  Operand& r = ops[args[0]];
  int t = r.type;
  std::string name = exprutil::rtrim(fname);
  if (g_sysfun) {
    g_sysfun(name, args, nargs, ops);
    // A type of 1 to 4 in the first slot means the hook has answered. To decline, a hook must
    // leave a type outside that range there, even when the argument came in with a valid one.
    if (r.type >= 1 && r.type <= 4) {
      if (r.type == kTypText) r.ival = static_cast<int>(r.sval.size());
      return;
    }
  }
  // Only the type is put back after a declined call, so the hook must not have altered the
  // argument's value.
  r.type = t;
  bool ok = false;
  if (nargs == 0) {
    ok = no_args(name, r);
  } else if ((nargs == 1 || nargs == 2) && (name == "val" || name == "external" || name == "global")) {
    ok = variable_function(name, args, nargs, ops);
  } else if (nargs == 1) {
    if (r.type == kTypInt) ok = one_int(name, r);
    else if (r.type == kTypText) ok = one_text(name, r);
  } else if (nargs == 2) {
    ok = two_args(name, r, ops[args[1]]);
  } else if (nargs == 3) {
    ok = three_args(name, r, ops[args[1]], ops[args[2]]);
  }
  if (!ok) r.type = 0;
}
