// Reduction of the code string: the rewrite patterns (brackets, calls, list
// elements, substrings, operators by precedence) and the operator arithmetic.
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>
#include <algorithm>

#include "mervol/expr_core.h"
#include "mervol/expr_util.h"

namespace exprcore {
namespace {

// Reduces an expression, coded as a string, to one value. In the code string the letters A to Z
// stand for operand slots 1 to 26 and other characters for operators, brackets and functions.
// reduce calls step until only A is left; step rewrites one matching pattern, computes into the
// slot of its first operand and puts that slot's letter in place of the pattern. A+B*C thus
// becomes A+B and then A, with the value in slot 1. Slots must be filled and typed beforehand, and
// a failure can leave them partly overwritten.
int slot(char c) { return c - 'A' + 1; }

// Keeps the low 32 bits, so integer arithmetic wraps: 2147483647 + 1 gives -2147483648. Callers
// compute in long long, which holds the sum or product of two ints exactly.
int wrap(long long v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The bases 1 and -1 are settled before the test for a negative exponent because their powers stay
// whole numbers; for other nonzero bases a negative exponent truncates to 0, so 2^-1 is 0. An
// exponent of 0 gives 1 even for base 0.
bool ipow(int b, int e, int& r) {
  if (e == 0) return r = 1, true;
  if (e == 1) return r = b, true;
  if (b == 1) return r = 1, true;
  if (b == -1) return r = (e % 2 == 0) ? 1 : -1, true;
  if (e < 0) {
    if (b == 0) return false;  // 0 to a negative power has no value
    return r = 0, true;
  }
  // Repeated squaring in unsigned arithmetic, where overflow wraps and is well defined. For 3^5
  // the bits 101 multiply in 3 and then 81, giving 243.
  uint32_t result = 1, base = static_cast<uint32_t>(b);
  for (unsigned n = static_cast<unsigned>(e); n; n >>= 1) {
    if (n & 1) result *= base;
    base *= base;
  }
  r = static_cast<int>(result);
  return true;
}

// Narrowing to float can round large integers and doubles. A text must not get here, since its
// cval would be returned as if it were a value.
cplx tocplx(const Operand& o) {
  if (o.type == kTypInt) return cplx(static_cast<float>(o.ival), 0.0f);
  if (o.type == kTypReal) return cplx(static_cast<float>(o.rval), 0.0f);
  return o.cval;
}

bool cdiv(cplx x, cplx y, cplx& r) {
  // The squares are formed in double, where those of finite floats cannot overflow and those of
  // nonzero floats do not vanish, so den is zero only for a zero divisor.
  double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
  double den = c * c + d * d;
  if (den == 0.0) return false;
  r = cplx(static_cast<float>((a * c + b * d) / den), static_cast<float>((b * c - a * d) / den));
  return true;
}

bool int_op(char op, int x, int y, int& r) {
  switch (op) {
    case '^': return ipow(x, y, r);
    case '/':
      if (y == 0) return false;
      // INT_MIN / -1 does not fit an int and can trap the processor, so the wrapped result is
      // given directly. Other quotients truncate toward zero: -7/2 is -3.
      r = (x == INT_MIN && y == -1) ? INT_MIN : x / y;
      return true;
    case '*': return r = wrap(static_cast<long long>(x) * y), true;
    case '-': return r = wrap(static_cast<long long>(x) - y), true;
    case '+': return r = wrap(static_cast<long long>(x) + y), true;
    default: return false;
  }
}

bool real_op(char op, double x, const Operand& y, double& r) {
  double yd = y.type == kTypInt ? y.ival : y.rval;
  switch (op) {
    case '^':
      // Zero to a negative power is refused here; other cases without a real value, such as a
      // negative base with a fractional exponent, come out as NaN and are caught by finite in
      // binop.
      if (x == 0.0 && yd < 0.0) return false;
      r = y.type == kTypInt ? std::pow(x, y.ival) : std::pow(x, yd);
      return true;
    case '/':
      if (yd == 0.0) return false;
      return r = x / yd, true;
    case '*': return r = x * yd, true;
    case '-': return r = x - yd, true;
    case '+': return r = x + yd, true;
    default: return false;
  }
}

// An integer exponent is handled by repeated squaring, which avoids the logarithm; other exponents
// go through exp and log.
bool cplx_op(char op, cplx x, const Operand& y, cplx& r) {
  if (op == '^' && y.type == kTypInt) {
    int e = y.ival;
    if (e < 0 && x == cplx(0.0f, 0.0f)) return false;
    cplx p(1.0f, 0.0f), b = x;
    // Widening before taking the absolute value keeps an exponent of INT_MIN representable.
    for (long long n = std::llabs(static_cast<long long>(e)); n; n >>= 1) {
      if (n & 1) p *= b;
      b *= b;
    }
    if (e < 0) return cdiv(cplx(1.0f, 0.0f), p, r);
    return r = p, true;
  }
  cplx yc = tocplx(y);
  switch (op) {
    case '^':
      // log has no value at zero, so a zero base is settled first: an exponent with positive real
      // part gives 0, another fails. The integer exponent 0 was handled above and gives 1.
      if (x == cplx(0.0f, 0.0f)) {
        if (yc.real() <= 0.0f) return false;
        return r = cplx(0.0f, 0.0f), true;
      }
      return r = std::exp(yc * std::log(x)), true;
    case '/': return cdiv(x, yc, r);
    case '*': return r = x * yc, true;
    case '-': return r = x - yc, true;
    case '+': return r = x + yc, true;
    default: return false;
  }
}

// Blank-extended comparison of two texts: <0, 0, >0.
int textcmp(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared unsigned, so characters from 128 up sort after ASCII. The shorter text is
    // padded with blanks, which makes ab equal to ab followed by blanks.
    unsigned char ca = i < a.size() ? a[i] : ' ', cb = i < b.size() ? b[i] : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

template <class T>
int order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Takes the codes 0 to 5 for ==, !=, <, <=, > and >=, with cmp as the sign of the comparison.
// relop deals with unordered operands before calling it.
bool holds(char op, int cmp) {
  switch (op) {
    case '0': return cmp == 0;
    case '1': return cmp != 0;
    case '2': return cmp < 0;
    case '3': return cmp <= 0;
    case '4': return cmp > 0;
    default: return cmp >= 0;
  }
}

bool is_func(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 128 || is_builtin_code(u);
}

// Folds operators of equal precedence into one character so that operators can search for a class.
// The logical codes 7, 8, 9 and ? share a class and run left to right: 1 .or. 0 .and. 0 is (1 .or.
// 0) .and. 0, which is 0.
char op_class(char c) {
  switch (c) {
    case '^': case '#': return '^';
    case '*': case '~': case '/': case '|': return '*';
    case '+': case '-': return '+';
    case '&': return '&';
    case '0': case '1': case '2': case '3': case '4': case '5': return '0';
    case '6': return '6';
    case '7': case '8': case '9': case '?': return '7';
    default: return 0;
  }
}

void replace(Work& w, size_t i, size_t len, char letter) { w.E.replace(i, len, 1, letter); }

// Calls a named function or built-in on the argument slots.
bool call(Work& w, char code, const int* args, int nargs, int& status) {
  unsigned char u = static_cast<unsigned char>(code);
  Operand& r = w.ops[args[0]];
  if (u >= 128) {
    // Codes from 128 up are named functions; 128 stands for efnam[1], matching the numbering the
    // scanner gives out.
    intrin(w.efnam[u - 127], args, nargs, w.ops);
    if (r.type == kTypText) r.ival = static_cast<int>(r.sval.size());
    // Elementwise evaluation admits no text, so there a text result counts as a failure.
    int maxt = w.elementwise ? kTypCplx : kTypText;
    status = (r.type >= 1 && r.type <= maxt && finite(r)) ? 1 : 0;
    return true;
  }
  status = apply_builtin(code, args, nargs, w.ops);
  if (status == 1 && !finite(r)) status = 0;
  return status >= 0;
}

// Turns list(k) into the k-th element of the list text, counted from 1, and converts that element
// to a typed value in the list's own slot.
bool list_select(Work& w, size_t i) {
  int s1 = slot(w.E[i]), s2 = slot(w.E[i + 2]);
  Operand& a = w.ops[s1];
  const Operand& k = w.ops[s2];
  if (a.type != kTypText || k.type != kTypInt || k.ival < 1) return false;
  std::string elem;
  if (!list_element(a.sval, k.ival, elem)) return false;
  std::string text = a.sval;
  varval(elem, a.ival, a.rval, a.cval, a.sval, a.type);
  if (a.type < 1 || a.type > 4) return false;
  if (w.elementwise) {
    if (a.type > kTypCplx) return false;
    // The first element selected fixes the type for this list. If element 1 is the integer 1 and a
    // later one is 2.5, the later selection fails.
    if (w.listtype[s1] == 0) w.listtype[s1] = a.type;
    if (w.listtype[s1] != a.type) return false;
  }
  replace(w, i, 4, w.E[i]);
  return true;
}

// Works on the raw definition of a variable, which must be a quoted literal with something between
// its quotes. A bound's slot number of 0 means the bound was left out and defaults to the start or
// end of the text.
bool substring(Work& w, size_t i, size_t len, int fslot, int lslot) {
  Operand& a = w.ops[slot(w.E[i])];
  if (a.type != kTypText || a.sval.size() < 3 || a.sval.front() != '\'' || a.sval.back() != '\'')
    return false;
  std::string t = unquote(a.sval);
  int L = static_cast<int>(t.size());
  int f = 1, l = L;
  if (fslot) {
    if (w.ops[fslot].type != kTypInt) return false;
    f = w.ops[fslot].ival;
  }
  if (lslot) {
    if (w.ops[lslot].type != kTypInt) return false;
    l = w.ops[lslot].ival;
  }
  // Indices outside the text fail instead of reading beyond it.
  if (f < 1 || l > L || f > L + 1 || l < 0) return false;
  // With the text hello, (2:3) gives el. A last index before the first gives an empty text, which
  // is why f may be as large as L + 1. Trailing blanks are then dropped.
  std::string r = l < f ? std::string() : t.substr(f - 1, l - f + 1);
  size_t e = r.find_last_not_of(' ');
  a.sval = e == std::string::npos ? std::string() : r.substr(0, e + 1);
  a.ival = static_cast<int>(a.sval.size());
  replace(w, i, len, w.E[i]);
  return true;
}

// One step of the operator rules on the masked work copy; -1 fail, 1 done.
int operators(Work& w, const std::string& EE) {
  size_t n = w.E.size();
  std::string M = EE;
  int depth = 0, maxd = 0;
  std::vector<int> d(n);
  for (size_t i = 0; i < n; ++i) {
    if (w.E[i] == '(') ++depth;
    if (w.E[i] == ')') --depth;
    d[i] = depth;
    maxd = std::max(maxd, depth);
  }
  for (size_t i = 0; i < n; ++i) {
    if (EE[i] == 'A' || EE[i] == 'a') continue;
    char c = op_class(w.E[i]);
    // Operators outside the deepest bracket level are hidden as dots, so inner groups are finished
    // first. In A*(B+C) only the + is visible; once B+C is one operand, step removes the brackets
    // and the * comes into view.
    if (c) M[i] = d[i] < maxd ? '.' : c;
  }
  // Computes into the left operand's slot and shrinks three characters to its letter. Logical
  // operators take integers only, treat nonzero as true and store 0 or 1.
  auto binary = [&](size_t i) {
    Operand& x = w.ops[slot(w.E[i])];
    const Operand& y = w.ops[slot(w.E[i + 2])];
    char op = w.E[i + 1];
    char cls = op_class(op);
    bool ok;
    if (cls == '0') {
      ok = relop(op, x, y);
    } else if (cls == '7') {
      ok = x.type == kTypInt && y.type == kTypInt;
      if (ok) {
        bool a = x.ival != 0, b = y.ival != 0;
        x.ival = op == '7' ? (a && b) : op == '8' ? (a || b) : op == '9' ? (a == b) : (a != b);
      }
    } else {
      ok = binop(op, x, y);
    }
    if (!ok) return -1;
    replace(w, i, 3, w.E[i]);
    return 1;
  };
  // A minus negates the operand and fails on a text; a plus is simply removed.
  auto unary = [&](size_t signpos) {
    Operand& x = w.ops[slot(w.E[signpos + 1])];
    if (w.E[signpos] == '-' && !negate(x, true)) return -1;
    w.E.erase(signpos, 1);
    return 1;
  };
  // Powers are searched from the right, so 2**3**2 is 2**9 = 512. They also precede signs, so
  // -2**2 is -(2**2) = -4. The length test keeps the unsigned start index from wrapping.
  if (n >= 3)
    for (size_t i = n - 3 + 1; i-- > 0;)
      if (M.compare(i, 3, "A^A") == 0) return binary(i);
  size_t i;
  // Products and quotients share a class and are taken from the left.
  if ((i = M.find("A*A")) != std::string::npos) return binary(i);
  if (M.find("A+A") != std::string::npos) {
    // A leading sign belongs to the first term alone and has to be applied before the sum: -2+3
    // becomes (-2)+3 = 1, where adding first would give -5.
    if (M.compare(0, 2, "+A") == 0) return unary(0);
    if ((i = M.find("(+A")) != std::string::npos) return unary(i + 1);
    if ((i = M.find(",+A")) != std::string::npos) return unary(i + 1);
    return binary(M.find("A+A"));
  }
  if ((i = M.find("A&A")) != std::string::npos) return binary(i);
  if (M.compare(0, 2, "+A") == 0) return unary(0);
  for (const char* pat : {"(+A", ",+A", "0+A", "6+A", "7+A"})
    if ((i = M.find(pat)) != std::string::npos) return unary(i + 1);
  if ((i = M.find("A0A")) != std::string::npos) return binary(i);
  // Negation comes after the comparisons, so !a==b means !(a==b). With several in a row the one
  // next to the operand is applied first.
  if ((i = M.find("6A")) != std::string::npos) {
    Operand& x = w.ops[slot(w.E[i + 1])];
    if (x.type != kTypInt) return -1;
    x.ival = x.ival == 0 ? 1 : 0;
    w.E.erase(i, 1);
    return 1;
  }
  if ((i = M.find("A7A")) != std::string::npos) return binary(i);
  return -1;
}

// One reduction step; false on failure.
bool step(Work& w) {
  const std::string& E = w.E;
  size_t n = E.size();
  // EE shows only the shape, with A for an operand and a for a function; positions agree with E,
  // from which the real letters are read.
  std::string EE(n, ' ');
  for (size_t k = 0; k < n; ++k)
    EE[k] = (E[k] >= 'A' && E[k] <= 'Z') ? 'A' : is_func(E[k]) ? 'a' : E[k];
  size_t i = EE.find("(A,A)");
  // A pair directly after a function is its argument list; any other pair is a complex number and
  // needs two integers or two reals.
  if (i != std::string::npos && (i == 0 || EE[i - 1] != 'a')) {
    Operand& a = w.ops[slot(E[i + 1])];
    const Operand& b = w.ops[slot(E[i + 3])];
    if (a.type != b.type || (a.type != kTypInt && a.type != kTypReal)) return false;
    a.cval = a.type == kTypInt ? cplx(static_cast<float>(a.ival), static_cast<float>(b.ival))
                               : cplx(static_cast<float>(a.rval), static_cast<float>(b.rval));
    a.type = kTypCplx;
    // A double too large for float becomes infinite when narrowed and is refused here.
    if (!finite(a)) return false;
    replace(w, i, 5, E[i + 1]);
    return true;
  }
  if ((i = EE.find("A(A)")) != std::string::npos) return list_select(w, i);
  // Elementwise evaluation leaves substring patterns untouched, so no rule matches them and the
  // reduction fails.
  if (!w.elementwise) {
    if ((i = EE.find("A(A:A)")) != std::string::npos)
      return substring(w, i, 6, slot(E[i + 2]), slot(E[i + 4]));
    if ((i = EE.find("A(A:)")) != std::string::npos) return substring(w, i, 5, slot(E[i + 2]), 0);
    if ((i = EE.find("A(:A)")) != std::string::npos) return substring(w, i, 5, 0, slot(E[i + 3]));
  }
  int status;
  if ((i = EE.find("a(A)")) != std::string::npos) {
    int args[1] = {slot(E[i + 2])};
    if (!call(w, E[i], args, 1, status) || status != 1) return false;
    replace(w, i, 4, E[i + 2]);
    return true;
  }
  if ((i = EE.find("a(A,A)")) != std::string::npos) {
    unsigned char u = static_cast<unsigned char>(E[i]);
    bool two = u >= 128 || std::string("ghiv_%").find(E[i]) != std::string::npos;
    if (two) {
      int args[2] = {slot(E[i + 2]), slot(E[i + 4])};
      if (!call(w, E[i], args, 2, status) || status != 1) return false;
      replace(w, i, 6, E[i + 2]);
      return true;
    }
  }
  if ((i = EE.find("a(A,A")) != std::string::npos) {
    int args[kMaxArgs + 1];
    int na = 0;
    args[na++] = slot(E[i + 2]);
    size_t k = i + 3;
    // Collects arguments as long as each is a finished operand. If one still holds an operator, as
    // in f(a,b+c), the closing bracket is not reached, the call is postponed and operators works
    // on the argument first.
    while (k + 1 < n && EE[k] == ',' && EE[k + 1] == 'A') {
      if (na >= kMaxArgs) return false;
      args[na++] = slot(E[k + 1]);
      k += 2;
    }
    unsigned char u = static_cast<unsigned char>(E[i]);
    if (k < n && EE[k] == ')' && (u >= 128 || E[i] == 'j' || E[i] == 'k')) {
      if (!call(w, E[i], args, na, status) || status != 1) return false;
      replace(w, i, k + 1 - i, E[i + 2]);
      return true;
    }
  }
  // Plain brackets go only after the call, list and substring patterns were tried; removed
  // earlier, they would take the argument brackets of f(x) away.
  if ((i = EE.find("(A)")) != std::string::npos) {
    replace(w, i, 3, E[i + 1]);
    return true;
  }
  return operators(w, EE) == 1;
}

}  // namespace

bool finite(const Operand& o) {
  if (o.type == kTypReal) return std::isfinite(o.rval);
  if (o.type == kTypCplx) return std::isfinite(o.cval.real()) && std::isfinite(o.cval.imag());
  return true;
}

// textfails decides what a text does: fail, or pass unchanged with success. The most negative
// integer wraps back to itself.
bool negate(Operand& x, bool textfails) {
  switch (x.type) {
    case kTypInt: x.ival = wrap(-static_cast<long long>(x.ival)); return true;
    case kTypReal: x.rval = -x.rval; return true;
    case kTypCplx: x.cval = cplx(-x.cval.real(), -x.cval.imag()); return true;
    default: return !textfails;
  }
}

// y is taken by value because the codes #, | and ~ mean power, division and product with a negated
// right operand. For 6/-2 the code is | with y = 2; y becomes -2 and the result is -3.
bool binop(char op, Operand& x, Operand y) {
  if (op == '#' || op == '|' || op == '~') {
    negate(y, false);
    op = op == '#' ? '^' : op == '|' ? '/' : '*';
  }
  int tx = x.type, ty = y.type;
  // Texts can only be joined with each other, and & accepts nothing else. A signed operator on a
  // text gets past negate but is stopped here.
  if (tx == kTypText || ty == kTypText) {
    if (tx != ty || op != '&') return false;
    // A text holds at most 400 characters: a longer result fails.
    if (x.sval.size() + y.sval.size() > static_cast<size_t>(kExprTextLen)) return false;
    x.sval += y.sval;
    x.ival = static_cast<int>(x.sval.size());
    return true;
  }
  if (op == '&') return false;
  if (tx == kTypInt && ty == kTypInt) return int_op(op, x.ival, y.ival, x.ival);
  // The type numbers rise from integer through real to complex, so this covers mixed integer and
  // real operands, with a real result.
  if (tx <= kTypReal && ty <= kTypReal) {
    double xd = tx == kTypInt ? x.ival : x.rval;
    if (!real_op(op, xd, y, x.rval)) return false;
    x.type = kTypReal;
    return finite(x);
  }
  if (!cplx_op(op, tocplx(x), y, x.cval)) return false;
  x.type = kTypCplx;
  return finite(x);
}

// Leaves an integer 0 or 1 in x. A text compares only with a text, and complex values know only
// equal and not equal.
bool relop(char op, Operand& x, const Operand& y) {
  int tx = x.type, ty = y.type, cmp;
  if (tx == kTypText || ty == kTypText) {
    if (tx != ty) return false;
    cmp = textcmp(x.sval, y.sval);
  } else if (tx == kTypInt && ty == kTypInt) {
    cmp = order(x.ival, y.ival);
  } else if (tx <= kTypReal && ty <= kTypReal) {
    double a = tx == kTypInt ? x.ival : x.rval, b = ty == kTypInt ? y.ival : y.rval;
    if (std::isnan(a) || std::isnan(b)) cmp = 2;  // unordered: only "not equal" holds
    else cmp = order(a, b);
  } else {
    if (op != '0' && op != '1') return false;
    // Unequal complex numbers have no order, so they share the unordered mark, for which only code
    // 1 holds.
    cmp = tocplx(x) == tocplx(y) ? 0 : 2;
  }
  bool r = cmp == 2 ? op == '1' : holds(op, cmp);
  x.type = kTypInt;
  x.ival = r ? 1 : 0;
  return true;
}

// For 1,'a,b',3 and k = 2 the first comma moves start to 2, the quoted comma is passed over and
// the next one ends the search, giving 'a,b' with its quotes. A k beyond the list or an empty
// element fails.
bool list_element(const std::string& text, int k, std::string& elem) {
  bool quote = false;
  int commas = 0;
  size_t start = 0, i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '\'') quote = !quote;
    if (text[i] != ',' || quote) continue;
    if (++commas == k) break;
    start = i + 1;
  }
  if (commas < k - 1) return false;
  elem = exprutil::ltrim(text.substr(start, i - start));
  return !elem.empty();
}

// Drops the outer quotes and turns each doubled inner quote into one, so 'it''s' gives it's. A
// single inner quote ends the text early. The caller checks that the outer quotes are there.
std::string unquote(const std::string& t) {
  std::string r;
  size_t n = t.size();
  for (size_t i = 1; i + 1 < n; ++i) {
    if (t[i] != '\'') {
      r += t[i];
      continue;
    }
    if (t[i + 1] != '\'') break;
    r += '\'';
    ++i;
  }
  return r;
}

// Each successful step shortens E, so the loop ends. The leftmost operand keeps its letter
// throughout, which is why the final letter is A and the result is in slot 1.
bool reduce(Work& w) {
  while (w.E != "A")
    if (!step(w)) return false;
  return true;
}

}  // namespace exprcore
