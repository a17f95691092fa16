// Substitution of "$" and "%" references in command lines.
#include "mervol/subst.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "mervol/expr.h"
#include "mervol/expr_core.h"
#include "mervol/expr_util.h"
#include "mervol/messages.h"
#include "mervol/vardata.h"

namespace {

constexpr size_t kLineLen = 400;
// A value that refers to itself would be substituted for ever.
constexpr int kMaxRounds = 1000;

// The letters are compared directly, so the locale has no influence on where a name ends.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of the ")" matching the "(" at `open`, quotes respected; npos if none.
size_t matching(const std::string& line, size_t open) {
  int depth = 0;
  // A doubled quote inside a string flips this twice and so leaves the scan inside the string.
  bool quote = false;
  for (size_t i = open; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\'') quote = !quote;
    if (quote) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

// Top-level ":" of a selector text, quotes and brackets respected.
size_t top_colon(const std::string& t) {
  // In "f(1:2):5" the colon at index 3 lies at depth 1 and is passed over; the one at index 6 is
  // returned.
  int depth = 0;
  bool quote = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\'') quote = !quote;
    if (quote) continue;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ':' && depth == 0) return i;
  }
  return std::string::npos;
}

// The value without its surrounding quotes. A string literal as `eval`
// stores it (inner quotes doubled) gives its text with the quotes halved;
// any other quoted value only loses the outer pair.
std::string strip_quotes(const std::string& v) {
  if (v.size() < 2 || v.front() != '\'' || v.back() != '\'') return v;
  std::string inner = v.substr(1, v.size() - 2), text;
  for (size_t i = 0; i < inner.size(); ++i) {
    text += inner[i];
    if (inner[i] != '\'') continue;
    // A lone quote inside shows that the value is not one single literal, so the halving is
    // dropped: 'it''s' gives it's, but 'a'//'b' gives a'//'b.
    if (i + 1 >= inner.size() || inner[i + 1] != '\'') return inner;
    ++i;
  }
  return text;
}

bool evaluate(const std::string& text, std::string& value) {
  // The starting 0 lies outside 1..4, so a type that eva leaves unset counts as a failure.
  int type = 0, i;
  double r;
  cplx c;
  std::string s;
  eva(text, type, i, r, c, s);
  if (type < 1 || type > 4) return false;
  Operand v;
  v.type = type, v.ival = i, v.rval = r, v.cval = c, v.sval = s;
  value = subtext(v);
  return true;
}

// Applies a selector text to the value; false after an error message.
bool select(const std::string& sel, char intro, std::string& value) {
  // A selector is tried as a range "a:b" first, then as the number of a list element, and last as
  // a format for fmtsel.
  size_t colon = top_colon(sel);
  int flag;
  if (colon != std::string::npos) {
    std::string a = sel.substr(0, colon), b = sel.substr(colon + 1);
    int len = static_cast<int>(value.size());
    // A blank bound keeps its end of the value: ":3" takes the first three characters and "2:" all
    // from the second on.
    int i = 1, j = len;
    if (!exprutil::rtrim(a).empty()) {
      i = ieva(a, flag);
      if (flag) return errmsg("Illegal expression \"" + strp(a) + "\"."), false;
    }
    if (!exprutil::rtrim(b).empty()) {
      j = ieva(b, flag);
      if (flag) return errmsg("Illegal expression \"" + strp(b) + "\"."), false;
    }
    // Bounds are clamped to the value.
    i = std::max(i, 1);
    // With a value of 5 characters, "4:9" gives i = 4 and j = 5, hence substr(3, 2), while "4:2"
    // gives an empty text and no error.
    j = std::min(j, len);
    value = j < i ? std::string() : value.substr(i - 1, j - i + 1);
    return true;
  }
  int n = ieva(sel, flag);
  // A failed evaluation or a number below 1 is no error yet, because the text may still be a
  // format such as F6.2.
  if (flag == 0 && n >= 1) {
    std::string e;
    // An element that does not exist gives an empty text.
    if (!exprcore::list_element(value, n, e)) e.clear();
    e = exprutil::rtrim(e);
    value = intro == '$' ? strip_quotes(e) : e;
    return true;
  }
  std::string fmt = ("(" + sel + ")").substr(0, 20);
  std::string out;
  if (!fmtsel(sel, value, out)) {
    std::string v = value.empty() ? " " : value;
    errmsg("Illegal selector/format " + strp(fmt) + " for expression \"" + strp(v) + "\".");
    return false;
  }
  value = out;
  return true;
}

// The G format passes w - 4, which can be negative; the width is then taken as 0.
std::string stars(int w) { return std::string(std::max(w, 0), '*'); }

// Fortran-style exponent form 0.ddddE+xx in a field of w.
std::string eform(double x, int w, int d) {
  char buf[128];
  int e = 0;
  double m = 0.0;
  if (x != 0.0) {
    // The C form has one digit before the point, so adding 1 to its exponent fits a mantissa below
    // 1: 1234 with d = 4 prints as 1.234e+03, giving e = 4 and m = 0.1234. Printing d - 1 decimals
    // also puts a rounding carry into e: 9.996 with d = 3 prints as 1.00e+01, so e = 2 and the
    // result is 0.100E+02.
    std::snprintf(buf, sizeof buf, "%.*e", std::max(d - 1, 0), x);
    e = std::atoi(std::string(buf).substr(std::string(buf).find('e') + 1).c_str()) + 1;
    m = std::fabs(x) / std::pow(10.0, e);
  }
  std::snprintf(buf, sizeof buf, "%.*f", d, m);
  std::string mant = buf;
  if (mant.compare(0, 2, "1.") == 0) {  // rounding carried into a new digit
    ++e;
    std::snprintf(buf, sizeof buf, "%.*f", d, m / 10.0);
    mant = buf;
  }
  std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
  std::string s = (x < 0 ? "-" : "") + mant + buf;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(w - s.size(), ' ') + s;
}

std::string fform(double x, int w, int d) {
  char buf[400];
  // Output is cut at 399 characters, which is still more than the largest width of 200, so a
  // number too long for the buffer ends as stars.
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, x);
  std::string s = buf;
  return static_cast<int>(s.size()) > w ? stars(w) : s;
}

// Reads "6.2" as w = 6 and d = 2. Without a point d is 0, which is accepted only when needd is
// false.
bool parse_wd(const std::string& t, int& w, int& d, bool needd) {
  size_t dot = t.find('.');
  if (!exprutil::toint(t.substr(0, dot), w, 20) || w < 1 || w > 200) return false;
  d = 0;
  if (dot == std::string::npos) return !needd;
  return exprutil::toint(t.substr(dot + 1), d, 20) && d >= 0 && d < 100;
}

}  // namespace

bool fmtsel(const std::string& format, const std::string& value, std::string& out) {
  std::string f = exprutil::rtrim(exprutil::ltrim(format));
  if (f.empty()) return false;
  std::string v;
  // Blanks inside the number are dropped, so "1 234" reads as 1234; only the first 40 characters
  // count.
  for (char c : value.substr(0, 40))
    if (c != ' ') v += c;
  char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(f[0])));
  int w, d;
  if (f.find_first_of("Ii") != std::string::npos) {
    int i;
    if (kind != 'I' || !parse_wd(f.substr(1), w, d, false) || !exprutil::toint(v, i, 40))
      return false;
    std::string s = std::to_string(i);
    out = static_cast<int>(s.size()) > w ? stars(w) : std::string(w - s.size(), ' ') + s;
    return true;
  }
  double x;
  if (!exprutil::toreal(v, x, 40)) return false;
  if (!parse_wd(f.substr(1), w, d, true)) return false;
  if (kind == 'F') {
    out = fform(x, w, d);
  } else if (kind == 'E') {
    out = eform(x, w, d);
  } else if (kind == 'G') {
    double a = std::fabs(x);
    // Zero and values that round into the range from 0.1 up to 10^d are written in fixed form, the
    // others with an exponent.
    if (a == 0.0 || (a >= 0.1 - 0.5 * std::pow(10.0, -d - 1) && a < std::pow(10.0, d) - 0.5)) {
      int k = a == 0.0 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
      k = std::clamp(k, 0, d);
      // The k digits before the point are taken from the d significant ones, and four blanks stand
      // where the exponent would be. For 123.4 with G12.5, k = 3, so the number gets width 8 and 2
      // decimals: "  123.40" and four blanks.
      out = fform(x, w - 4, d - k) + "    ";
    } else {
      out = eform(x, w, d);
    }
  } else {
    return false;
  }
  return true;
}

void repvar(std::string& line, std::string& mask, bool& goon) {
  // Set to true only when no reference is left, so each early return below reports failure.
  goon = false;
  // The mask must reach the end of the line, since mask[p] is read below without a test.
  if (mask.size() < line.size()) mask.resize(line.size(), ' ');
  auto escaped = [&](size_t i) { return i < mask.size() && mask[i] == 'E'; };
  for (int round = 0;; ++round) {
    size_t p = std::string::npos;
    // Taking the last reference first lets one reference build the name of another: with i = 3,
    // "$a$i" becomes "$a3", and the next round looks up a3. Inserted values are scanned again in
    // the same way.
    for (size_t i = line.size(); i-- > 0;)
      if ((line[i] == '$' || line[i] == '%') && !escaped(i)) {
        p = i;
        break;
      }
    if (p == std::string::npos) {
      goon = true;
      return;
    }
    if (round >= kMaxRounds) {
      errmsg("Too many substitutions in command line.");
      return;
    }
    char intro = line[p];
    std::string value;
    size_t end;  // last position of the reference
    bool plain = false;
    if (p + 1 < line.size() && line[p + 1] == '{' && !escaped(p + 1)) {
      size_t q = p + 2;
      while (q < line.size() && (line[q] != '}' || escaped(q))) ++q;
      if (q >= line.size()) return errmsg("Missing \"}\"."), void();
      std::string expr = line.substr(p + 2, q - p - 2);
      if (expr.empty()) return errmsg("Missing variable or function name."), void();
      if (!evaluate(expr, value))
        return errmsg("Illegal expression \"" + strp(expr) + "\"."), void();
      end = q;
    } else {
      plain = true;
      size_t q = p + 1;
      while (q < line.size() && is_name_char(line[q])) ++q;
      std::string name = line.substr(p + 1, q - p - 1);
      if (name.empty()) return errmsg("Missing variable or function name."), void();
      end = q - 1;
      // A variable hides a function of the same name; brackets after it are then a selector and
      // not arguments.
      int k = findvar(name);
      if (k > 0) {
        if (isnull(vardata::vardef[k]))
          return errmsg("Undefined variable \"" + strp(name) + "\"."), void();
        value = exprutil::rtrim(vardata::vardef[k]);
        if (intro == '$') value = strip_quotes(value);
      } else {
        // With no such variable the name is evaluated as an expression, together with its brackets
        // if they close.
        std::string call = name;
        if (q < line.size() && line[q] == '(') {
          size_t c = matching(line, q);
          if (c != std::string::npos) {
            call = line.substr(p + 1, c - p);
            end = c;
          }
        }
        if (!evaluate(call, value))
          return errmsg("Illegal variable or function call \"" + strp(call) + "\"."), void();
      }
    }
    // A selector may follow each form of reference. A bracket that never closes stays in the line
    // as ordinary text.
    if (end + 1 < line.size() && line[end + 1] == '(' && !escaped(end + 1)) {
      size_t c = matching(line, end + 1);
      if (c != std::string::npos) {
        if (!select(line.substr(end + 2, c - end - 2), intro, value)) return;
        end = c;
      }
    }
    size_t start = p;
    // Braces around a plain reference are removed with it, so "{$a}b" can join the value of a to a
    // letter that would otherwise belong to the name.
    if (plain && p > 0 && line[p - 1] == '{' && !escaped(p - 1) && end + 1 < line.size() &&
        line[end + 1] == '}' && !escaped(end + 1)) {
      --start;
      ++end;
    }
    // Between two quotes the value becomes part of a string literal, so its own quotes are doubled
    // to keep that literal whole: it's becomes it''s. An empty value becomes one blank, as two
    // adjoining quotes could be read as a doubled quote.
    if (start > 0 && end + 1 < line.size() && line[start - 1] == '\'' && line[end + 1] == '\'') {
      std::string doubled;
      for (char ch : value) doubled += ch == '\'' ? std::string("''") : std::string(1, ch);
      value = doubled.empty() ? " " : doubled;
    }
    std::string newline = line.substr(0, start) + value + line.substr(end + 1);
    // Tested before line and mask are changed, so both stay in step on this error.
    if (newline.size() > kLineLen) return errmsg("Command line too long."), void();
    char m0 = mask[p], m1 = p + 1 < mask.size() ? mask[p + 1] : mask[p];
    // The first inserted character takes the mark of the "$" or "%", the others the mark of the
    // character after it.
    std::string ins(value.size(), m1);
    if (!ins.empty()) ins[0] = m0;
    if (ins.size() > 1) ins[1] = m1;
    // Must cut at the same start and end as the line, or later marks would belong to the wrong
    // characters.
    mask = mask.substr(0, start) + ins + mask.substr(end + 1);
    line = newline;
  }
}
