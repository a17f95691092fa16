// Scanning of an expression into the code string and operand slots, operand
// resolution, literal conversion (`varval`) and the scalar entry points.
#include <cmath>
#include <cstring>

#include "mervol/expr.h"
#include "mervol/expr_core.h"
#include "mervol/expr_util.h"
#include "mervol/vardata.h"

namespace exprcore {
namespace {

// Turns expression text into a value and values back into text. eva drives the work: scan splits
// the text into a code string and numbered operand slots, resolve gives the slots that name
// variables or argument-free functions their values, reduce computes, and deliver converts to the
// wanted type. type carries the request in and the outcome out: a positive type on success, 0 or a
// negative text position on failure. varval is the converter for stored literals and is also what
// list selection uses.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A new operand slot; false for the 27th.
bool new_operand(Work& w, Ref r, int idx, int pos) {
  // Slots are numbered from 1 and named by one letter each, so their number is bounded by the
  // alphabet.
  if (w.nop >= kOperandSlots) return false;
  ++w.nop;
  w.ops[w.nop] = Operand();
  w.ref[w.nop] = r;
  w.refidx[w.nop] = idx;
  w.tokpos[w.nop] = pos;
  w.E += static_cast<char>('A' + w.nop - 1);
  return true;
}

bool dotted(const std::string& t, size_t p, Work& w, size_t& q) {
  static const char* words[] = {".eq.", ".ne.", ".lt.", ".le.", ".gt.", ".ge.", ".not.",
                                ".and.", ".or.", ".eqv.", ".neqv.", ".false.", ".true."};
  static const char codes[] = "0123456789?";
  // The first eleven words are operators whose code sits at the same index; the last two become
  // integer operands 0 and 1. On return q is the last character used, as in the other token
  // readers.
  for (int i = 0; i < 13; ++i) {
    size_t n = std::strlen(words[i]);
    if (t.compare(p, n, words[i]) != 0) continue;
    q = p + n - 1;
    if (i < 11) {
      w.E += codes[i];
      return true;
    }
    if (!new_operand(w, Ref::Literal, 0, static_cast<int>(p) + 1)) return false;
    w.ops[w.nop].type = kTypInt;
    w.ops[w.nop].ival = i == 12 ? 1 : 0;
    return true;
  }
  return false;
}

bool symbol(const std::string& t, size_t p, Work& w, size_t& q) {
  // These operators need something after them, so one at the very end of the text fails.
  if (p + 1 >= t.size()) return false;
  char c = t[p], n = t[p + 1];
  // Two-character operators are tried first, otherwise <= would be read as <. Only <, > and ! can
  // stand alone.
  q = p + 1;
  if (c == '=' && n == '=') return w.E += '0', true;
  if (c == '!' && n == '=') return w.E += '1', true;
  if (c == '<' && n == '=') return w.E += '3', true;
  if (c == '>' && n == '=') return w.E += '5', true;
  if (c == '&' && n == '&') return w.E += '7', true;
  if (c == '|' && n == '|') return w.E += '8', true;
  q = p;
  if (c == '<') return w.E += '2', true;
  if (c == '>') return w.E += '4', true;
  if (c == '!') return w.E += '6', true;
  return false;
}

bool number(const std::string& t, size_t p, Work& w, size_t& q) {
  size_t last = t.size() - 1;
  q = p;
  while (q < last) {
    char nx = t[q + 1];
    if (nx == ' ' || std::strchr(")*/,:=!<>|&", nx)) break;
    // A sign ends the number unless it follows an exponent letter: 1.5e-3 is one literal, while
    // 2-1 stops after the 2.
    if ((nx == '+' || nx == '-') && !std::strchr("eEdD", t[q])) break;
    // A dot followed by two lowercase letters starts a word operator, so 1.eq.2 yields 1 and then
    // .eq., whereas 1.e5 remains a number.
    if (q + 3 <= last && nx == '.' && is_lower(t[q + 2]) && is_lower(t[q + 3])) break;
    ++q;
  }
  std::string lit = t.substr(p, q - p + 1);
  bool digits = true;
  for (char c : lit) digits = digits && is_digit(c);
  if (!new_operand(w, Ref::Literal, 0, static_cast<int>(p) + 1)) return false;
  Operand& o = w.ops[w.nop];
  // A literal made of digits alone is an integer; a dot or an exponent makes it real.
  if (digits) {
    o.type = kTypInt;
    return exprutil::toint(lit, o.ival, 20);
  }
  o.type = kTypReal;
  return exprutil::toreal(lit, o.rval, 40);
}

bool arith(const std::string& t, size_t p, Work& w, size_t& q) {
  if (p + 1 >= t.size()) return false;
  char c = t[p], n = t[p + 1];
  q = p;
  if (!std::strchr("+-*/", n)) return w.E += c, true;
  q = p + 1;
  std::string pair{c, n};
  // An operator and the sign directly after it become one code: -- turns into +, and *- into ~,
  // which binop computes as a product with the negated operand. So 3*-2 is A~B and gives -6.
  static const char* pairs[] = {"++", "+-", "-+", "--", "*+", "*-", "/+", "/-"};
  static const char pcodes[] = "+--+*~/|";
  for (int i = 0; i < 8; ++i)
    if (pair == pairs[i]) return w.E += pcodes[i], true;
  // The sign of an exponent is folded in the same way, with # for a negative one: 2**-1 becomes
  // A#B.
  if (pair == "**") {
    if (p + 2 < t.size() && t[p + 2] == '+') return q = p + 2, w.E += '^', true;
    if (p + 2 < t.size() && t[p + 2] == '-') return q = p + 2, w.E += '#', true;
    return w.E += '^', true;
  }
  if (pair == "//") return w.E += '&', true;
  return false;
}

// Reads up to the closing quote, taking a doubled quote as one character. A missing closing quote
// or too long a text fails, and elementwise evaluation accepts no text literals.
bool quoted(const std::string& t, size_t p, Work& w, size_t& q) {
  if (w.elementwise) return false;
  if (!new_operand(w, Ref::Literal, 0, static_cast<int>(p) + 1)) return false;
  Operand& o = w.ops[w.nop];
  o.type = kTypText;
  for (size_t i = p + 1; i < t.size(); ++i) {
    if (t[i] != '\'') {
      o.sval += t[i];
      continue;
    }
    if (i + 1 < t.size() && t[i + 1] == '\'') {
      o.sval += '\'';
      ++i;
      continue;
    }
    q = i;
    o.ival = static_cast<int>(o.sval.size());
    return o.sval.size() <= static_cast<size_t>(kExprTextLen);
  }
  return false;
}

// A name is looked up as an element, then as a variable from the newest down, then as a built-in,
// and only then taken as a named function. A variable therefore hides a function of the same name.
bool name(const std::string& t, size_t p, Work& w, size_t& q, ElemLookup elem, void* ctx) {
  q = p;
  while (q + 1 < t.size() && is_name_char(t[q + 1])) ++q;
  std::string nm = t.substr(p, q - p + 1);
  // The bracket must follow without a blank. It decides whether a variable is kept as raw text for
  // a list or substring selection, or converted to a value.
  bool bra = q + 1 < t.size() && t[q + 1] == '(';
  int pos = static_cast<int>(p) + 1;
  if (elem) {
    int j = elem(nm, ctx);
    if (j > 0) return new_operand(w, Ref::Elem, j, pos);
  }
  for (int k = vardata::nvar; k >= 1; --k)
    if (vardata::var[k] == nm) return new_operand(w, bra ? Ref::ListVar : Ref::Var, k, pos);
  if (char code = builtin_code(nm, w.elementwise)) return w.E += code, true;
  if (w.nfn >= kMaxNames) return false;
  w.efnam[++w.nfn] = nm.substr(0, 32);
  // Numbering starts at 1, so the codes start at 128, above the ASCII operators and letters.
  // kMaxNames must stay within 128, or the code no longer fits a byte.
  if (bra) return w.E += static_cast<char>(127 + w.nfn), true;
  return new_operand(w, Ref::Bare, w.nfn, pos);
}

}  // namespace

bool scan(const std::string& t, Work& w, int& type, ElemLookup elem, void* ctx) {
  w.E.clear();
  w.nop = 0;
  w.nfn = 0;
  for (size_t p = 0; p < t.size(); ++p) {
    char c = t[p];
    if (static_cast<unsigned char>(c) <= 32) continue;
    // Records the 1-based position of the current token as a negative number, so a failed scan
    // already reports where it stopped. It is still set after a successful scan.
    type = -static_cast<int>(p + 1);
    if (w.E.size() >= static_cast<size_t>(kCodeLen)) return false;
    size_t q = p;
    bool ok;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      ok = name(t, p, w, q, elem, ctx);
    } else if (c == '.' && p + 1 < t.size() && is_lower(t[p + 1])) {
      // A dot before a lowercase letter is a word operator or logical constant; other dots, as in
      // .5, start a number.
      ok = dotted(t, p, w, q);
    } else if (std::strchr("=!<>|&", c)) {
      ok = symbol(t, p, w, q);
    } else if (is_digit(c) || c == '.') {
      ok = number(t, p, w, q);
    } else if (std::strchr("(),:", c)) {
      w.E += c;
      ok = true;
    } else if (std::strchr("+-*/", c)) {
      ok = arith(t, p, w, q);
    } else if (c == '\'') {
      ok = quoted(t, p, w, q);
    } else {
      ok = false;
    }
    if (!ok) return false;
    // q is the last character consumed, and the loop's increment moves on to the next token.
    p = q;
  }
  return true;
}

}  // namespace exprcore

using namespace exprcore;

namespace {

// Resolves the operands that refer to variables and bare names.
bool resolve(Work& w) {
  for (int s = 1; s <= w.nop; ++s) {
    Operand& o = w.ops[s];
    if (w.ref[s] == Ref::Bare) {
      o.type = 0;
      // No arguments are passed, but args[0] still names the slot in which intrin puts its result.
      int args[1] = {s};
      intrin(w.efnam[w.refidx[s]], args, 0, w.ops);
      if (o.type == kTypText) o.ival = static_cast<int>(o.sval.size());
    } else if (w.ref[s] == Ref::Var) {
      varval(vardata::vardef[w.refidx[s]], o.ival, o.rval, o.cval, o.sval, o.type);
    } else if (w.ref[s] == Ref::ListVar) {
      // The definition stays unconverted, since list_select and substring need its commas and
      // quotes.
      o.sval = exprutil::rtrim(vardata::vardef[w.refidx[s]]);
      o.ival = static_cast<int>(o.sval.size());
      o.type = kTypText;
    }
    // Every operand needs a value before reduction begins, so an undefined name fails the
    // expression even in the branch that if would not choose.
    if (o.type < 1 || o.type > 4) return false;
  }
  return true;
}

// Widens an integer to real or complex and a real to complex, but never narrows: a real result
// asked for as integer leaves type 0. A request of 0 or less takes the value's own type.
void deliver(const Operand& v, int wanted, int& type, int& ival, double& rval, cplx& cval,
             std::string& sval) {
  type = 0;
  int t = v.type;
  int w = wanted <= 0 ? t : wanted;
  if (w == kTypInt && t == kTypInt) {
    ival = v.ival;
  } else if (w == kTypReal && (t == kTypInt || t == kTypReal)) {
    rval = t == kTypInt ? static_cast<double>(v.ival) : v.rval;
  } else if (w == kTypCplx && t <= kTypCplx) {
    cval = t == kTypInt    ? cplx(static_cast<float>(v.ival), 0.0f)
           : t == kTypReal ? cplx(static_cast<float>(v.rval), 0.0f)
                           : v.cval;
    // A double beyond single precision has no complex value.
    if (!std::isfinite(cval.real())) return;
  } else if (w == kTypText && t == kTypText) {
    sval = v.sval;
    ival = static_cast<int>(v.sval.size());
  } else {
    return;
  }
  type = w;
}

}  // namespace

void eva(const std::string& text, int& type, int& ival, double& rval, cplx& cval,
         std::string& sval) {
  int wanted = type;
  type = 0;
  if (wanted > 4) return;
  std::string t = exprutil::rtrim(text);
  if (t.empty()) return;
  Work w;
  bool digits = true;
  // Plain digits skip the scanner; if they do not convert, the failure is reported at position 1.
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    Operand v;
    v.type = kTypInt;
    if (!exprutil::toint(t, v.ival, 20)) {
      type = -1;
      return;
    }
    deliver(v, wanted, type, ival, rval, cval, sval);
    return;
  }
  if (!scan(t, w, type)) return;
  if (!resolve(w)) return;
  // From here on a failure is reported as 0; before this, type holds the negative position left by
  // the scan.
  type = 0;
  if (!reduce(w)) return;
  deliver(w.ops[1], wanted, type, ival, rval, cval, sval);
}

// Returns 0 on failure, so flag is needed to tell that from a true 0. A real result is a failure
// too, not rounded.
int ieva(const std::string& text, int& flag) {
  int type = kTypInt, i = 0;
  double r;
  cplx c;
  std::string s;
  eva(text, type, i, r, c, s);
  flag = type == kTypInt ? 0 : -1;
  return i;
}

// Integer results are accepted and widened; on failure the value is 0.0 and flag is -1.
double reva(const std::string& text, int& flag) {
  int type = kTypReal, i;
  double r = 0.0;
  cplx c;
  std::string s;
  eva(text, type, i, r, c, s);
  flag = type == kTypReal ? 0 : -1;
  return r;
}

void ceva(cplx& result, const std::string& text, int& flag) {
  int type = kTypCplx, i;
  double r;
  std::string s;
  eva(text, type, i, r, result, s);
  flag = type == kTypCplx ? 0 : -1;
}

// Numbers are not turned into text: such a result sets flag to -1 and leaves the string as it was.
void seva(const std::string& text, std::string& result, int& flag) {
  int type = kTypText, i;
  double r;
  cplx c;
  eva(text, type, i, r, c, result);
  flag = type == kTypText ? 0 : -1;
}

// False can mean a zero value or a failure; flag distinguishes the two.
bool leva(const std::string& text, int& flag) {
  int i = ieva(text, flag);
  return flag == 0 && i != 0;
}

// Accepts one literal, not an expression. The order of tests matters: quotes come first so that a
// text holding dots or commas is not taken for a number, and the logical words come before the
// test for a dot.
void varval(const std::string& text, int& ival, double& rval, cplx& cval, std::string& sval,
            int& type) {
  type = 0;
  std::string t = exprutil::rtrim(text);
  size_t n = t.size();
  if (n == 0) return;
  if (t[0] == '\'') {
    // At least one character is needed between the quotes, so a pair of quotes alone has no value.
    if (n < 3 || t[n - 1] != '\'') return;
    sval = unquote(t);
    ival = static_cast<int>(sval.size());
    type = kTypText;
    return;
  }
  if (t == ".true." || t == ".false.") {
    ival = t == ".true." ? 1 : 0;
    type = kTypInt;
    return;
  }
  if (t[0] == '(') {
    size_t k = t.find(',');
    // The shortest form is (1,2), with five characters, and k of at least 2 ensures a real part.
    // In (1.5,2) the comma is at 4, so the parts are the three characters from 1 and the one from
    // 5.
    if (n < 5 || t[n - 1] != ')' || k == std::string::npos || k < 2 || k >= n - 1) return;
    double re, im;
    if (!exprutil::toreal(t.substr(1, k - 1), re, 40)) return;
    if (!exprutil::toreal(t.substr(k + 1, n - k - 2), im, 40)) return;
    cval = cplx(static_cast<float>(re), static_cast<float>(im));
    if (!std::isfinite(cval.real()) || !std::isfinite(cval.imag())) return;
    type = kTypCplx;
    return;
  }
  // A dot or exponent letter selects the real conversion, so 1e3 is real although its value is
  // whole.
  if (t.find_first_of(".eEdD") != std::string::npos) {
    if (exprutil::toreal(t, rval, 40)) type = kTypReal;
    return;
  }
  if (exprutil::toint(t, ival, 20)) type = kTypInt;
}

int jchar(const std::string& text) {
  // Going through unsigned char gives codes 0 to 255 where a plain char might be negative.
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// Writes the form for storing in a variable, with texts quoted: it's becomes 'it''s', which varval
// turns back into it's. A value without a valid type gives an empty string.
std::string valtext(const Operand& v) {
  switch (v.type) {
    case kTypInt: return std::to_string(v.ival);
    case kTypReal: return exprutil::numstr(v.rval, 6);
    case kTypCplx:
      return std::string("(").append(exprutil::numstr(v.cval.real(), 6)) + "," +
             exprutil::numstr(v.cval.imag(), 6) + ")";
    case kTypText: {
      // Inner quotes doubled, so that the stored literal reads back whole.
      std::string q = "'";
      for (char c : v.sval) q += c == '\'' ? std::string("''") : std::string(1, c);
      return q + "'";
    }
    default: return "";
  }
}

// Unlike valtext, a text comes out bare, without quotes or doubling, and reals are formatted by
// gform.
std::string subtext(const Operand& v) {
  switch (v.type) {
    case kTypInt: return std::to_string(v.ival);
    case kTypReal: return exprutil::gform(v.rval);
    case kTypCplx:
      return std::string("(").append(exprutil::gform(v.cval.real())) + "," +
             exprutil::gform(v.cval.imag()) + ")";
    case kTypText: return v.sval;
    default: return "";
  }
}
