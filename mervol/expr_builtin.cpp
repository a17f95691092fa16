// The 32 built-in arithmetic, conversion and text functions of the
// expression language.
#include <climits>
#include <cmath>
#include <cstring>

#include "mervol/expr_core.h"

namespace exprcore {
namespace {

// Finds and applies the arithmetic, conversion and text functions that are handled by a
// one-character code. builtin_code turns a name into its code, and apply_builtin sends a call by
// its argument count and code to one, two or extreme. The result overwrites the first argument's
// slot, value and type together, while the other slots are only read. Argument types are checked,
// not matched by conversion, and a wrong type or a value outside the domain gives failure.
struct Builtin {
  const char* name;
  char code;
};
// Alphabetical; the element-wise evaluation lacks the four text functions.
constexpr Builtin kBuiltins[] = {
    {"abs", 'f'},   {"acos", 't'},  {"aimag", 'z'}, {"aint", 'c'},  {"anint", 'd'}, {"asin", 's'},
    {"atan", 'u'},  {"atan2", 'v'}, {"char", '"'},  {"cmplx", '_'}, {"conjg", ';'}, {"cos", 'q'},
    {"cosh", 'x'},  {"dim", 'i'},   {"exp", 'm'},   {"ichar", '!'}, {"index", '%'}, {"int", 'a'},
    {"len", '$'},   {"log", 'n'},   {"log10", 'o'}, {"max", 'j'},   {"min", 'k'},   {"mod", 'g'},
    {"nint", 'e'},  {"real", 'b'},  {"sign", 'h'},  {"sin", 'p'},   {"sinh", 'w'},  {"sqrt", 'l'},
    {"tan", 'r'},   {"tanh", 'y'}};
constexpr const char* kTwoArg = "v_i%jkgh";  // built-ins that take two (or more) arguments

// The open limits allow for truncation toward zero: -2147483648.9 still gives -2147483648, while
// 2147483648.0 is too large. The test is negated so that a NaN, which fails both comparisons, is
// refused before the cast, which is undefined out of range.
bool toint32(double x, int& r) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  r = static_cast<int>(x);
  return true;
}

// Negating INT_MIN would overflow, which is undefined for int, so it maps to itself; abs of it
// therefore stays negative.
int wrapneg(int v) { return v == INT_MIN ? INT_MIN : -v; }

bool one(char code, Operand& a) {
  int t = a.type;
  bool R = t == kTypReal, C = t == kTypCplx, I = t == kTypInt, T = t == kTypText;
  double x = a.rval;
  cplx z = a.cval;
  auto real = [&](double v) { a.rval = v; a.type = kTypReal; return true; };
  // Adding zero turns a part of -0 into +0. Otherwise conjg of (-1,0) would have imaginary part
  // -0, and a following sqrt would give (0,-1) instead of (0,1).
  auto cpx = [&](cplx v) { a.cval = v + cplx(0.0f, 0.0f); a.type = kTypCplx; return true; };
  auto integer = [&](int v) { a.ival = v; a.type = kTypInt; return true; };
  switch (code) {
    case 'f':
      if (I) return integer(a.ival < 0 ? wrapneg(a.ival) : a.ival);
      if (R) return real(std::fabs(x));
      // Squared in double because float would overflow early: (3e20,4e20) has squares near 1e41,
      // yet the result is 5e20.
      if (C) return real(std::sqrt(static_cast<double>(z.real()) * z.real() +
                                   static_cast<double>(z.imag()) * z.imag()));
      return false;
    case 't': return R && std::fabs(x) <= 1.0 && real(std::acos(x));
    case 's': return R && std::fabs(x) <= 1.0 && real(std::asin(x));
    case 'z': return C && real(z.imag());
    case 'c': return R && real(std::trunc(x));
    case 'd': return R && real(std::round(x));
    case 'u': return R && real(std::atan(x));
    case '"':
      if (!I) return false;
      // Only the low eight bits count, so 321 gives code 65. The code must be taken before ival is
      // reused for the length.
      a.sval.assign(1, static_cast<char>(a.ival & 255));
      a.ival = 1;
      a.type = kTypText;
      return true;
    case ';': return C && cpx(std::conj(z));
    case 'q': return R ? real(std::cos(x)) : C && cpx(std::cos(z));
    case 'x': return R && real(std::cosh(x));
    case 'm': return R ? real(std::exp(x)) : C && cpx(std::exp(z));
    case '!':
      if (!T || a.sval.size() != 1) return false;
      return integer(static_cast<unsigned char>(a.sval[0]));
    case 'a': {
      int r;
      if (R) return toint32(x, r) && integer(r);
      if (C) return toint32(z.real(), r) && integer(r);
      return false;
    }
    case '$': return T && integer(static_cast<int>(a.sval.size()));
    case 'n':
      if (R) return x > 0.0 && real(std::log(x));
      return C && z != cplx(0.0f, 0.0f) && cpx(std::log(z));
    case 'o': return R && x > 0.0 && real(std::log10(x));
    case 'e': {
      int r;
      return R && toint32(std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5), r) && integer(r);
    }
    case 'b':
      // Rounded to single precision on the way: 16777217 becomes 16777216.
      if (I) return real(static_cast<double>(static_cast<float>(a.ival)));
      return C && real(z.real());
    case 'p': return R ? real(std::sin(x)) : C && cpx(std::sin(z));
    case 'w': return R && real(std::sinh(x));
    case 'l':
      if (R) return x >= 0.0 && real(std::sqrt(x));
      return C && cpx(std::sqrt(z));
    case 'r': return R && real(std::tan(x));
    case 'y': return R && real(std::tanh(x));
    default: return false;
  }
}

bool two(char code, Operand& a, const Operand& b) {
  if (code == '%') {
    if (a.type != kTypText || b.type != kTypText) return false;
    size_t p = a.sval.find(b.sval);
    // Position counted from 1, with 0 when absent: 'an' in 'banana' gives 2, and an empty text is
    // found at 1.
    a.ival = p == std::string::npos ? 0 : static_cast<int>(p) + 1;
    a.type = kTypInt;
    return true;
  }
  if (a.type != b.type || (a.type != kTypInt && a.type != kTypReal)) return false;
  bool I = a.type == kTypInt;
  switch (code) {
    case 'v':
      if (I || (a.rval == 0.0 && b.rval == 0.0)) return false;
      a.rval = std::atan2(a.rval, b.rval);
      return true;
    case '_':
      a.cval = I ? cplx(static_cast<float>(a.ival), static_cast<float>(b.ival))
                 : cplx(static_cast<float>(a.rval), static_cast<float>(b.rval));
      a.type = kTypCplx;
      return true;
    case 'i':
      if (I) a.ival = a.ival > b.ival ? static_cast<int>(static_cast<long long>(a.ival) - b.ival) : 0;
      else a.rval = a.rval > b.rval ? a.rval - b.rval : 0.0;
      return true;
    case 'g':
      if (I) {
        if (b.ival == 0) return false;
        // INT_MIN % -1 overflows, and the remainder by -1 is 0 anyway. The sign follows the first
        // operand: -7 and 3 give -1.
        a.ival = b.ival == -1 ? 0 : a.ival % b.ival;
      } else {
        if (b.rval == 0.0) return false;
        a.rval = a.rval - b.rval * std::trunc(a.rval / b.rval);
      }
      return true;
    case 'h':
      if (I) {
        int m = a.ival < 0 ? wrapneg(a.ival) : a.ival;
        a.ival = b.ival >= 0 ? m : wrapneg(m);
      } else {
        a.rval = b.rval >= 0.0 ? std::fabs(a.rval) : -std::fabs(a.rval);
      }
      return true;
    default: return false;
  }
}

// The types are compared before a value is written, so a mixed call fails with the first slot
// intact. For max(3,7,5) that slot goes from 3 to 7 and keeps 7 past the 5.
bool extreme(char code, const int* args, int nargs, Operand* ops) {
  Operand& a = ops[args[0]];
  if (a.type != kTypInt && a.type != kTypReal) return false;
  for (int k = 1; k < nargs; ++k)
    if (ops[args[k]].type != a.type) return false;
  bool I = a.type == kTypInt;
  for (int k = 1; k < nargs; ++k) {
    const Operand& b = ops[args[k]];
    bool take = code == 'j' ? (I ? b.ival >= a.ival : b.rval >= a.rval)
                            : (I ? b.ival <= a.ival : b.rval <= a.rval);
    if (take) a.ival = b.ival, a.rval = b.rval;
  }
  return true;
}

}  // namespace

char builtin_code(const std::string& name, bool elementwise) {
  if (name.size() > 5) return 0;
  for (const Builtin& b : kBuiltins) {
    if (name != b.name) continue;
    if (elementwise && std::strchr("\"!%$", b.code)) return 0;
    return b.code;
  }
  return 0;
}

bool is_builtin_code(unsigned char c) {
  for (const Builtin& b : kBuiltins)
    if (static_cast<unsigned char>(b.code) == c) return true;
  return false;
}

int apply_builtin(char code, const int* args, int nargs, Operand* ops) {
  // The code must not be 0: strchr would find the terminator of kTwoArg and report a match.
  bool twoarg = std::strchr(kTwoArg, code) != nullptr;
  Operand& a = ops[args[0]];
  // A built-in that wants two arguments passes a single one through unchanged, so max(5) is 5.
  if (nargs == 1) return twoarg ? 1 : (one(code, a) ? 1 : 0);
  if (code == 'j' || code == 'k') return extreme(code, args, nargs, ops) ? 1 : 0;
  if (nargs == 2 && twoarg) return two(code, a, ops[args[1]]) ? 1 : 0;
  // Reached by a one-argument function with several arguments, such as sin(x,y), or a two-argument
  // one with three, such as mod(a,b,c).
  return -1;
}

}  // namespace exprcore
