// The typed expression language: scalar evaluation (`eva` and its wrappers),
// literal conversion, the named functions and the program's `sysfun` hook.
#pragma once
#include <complex>
#include <string>

using cplx = std::complex<float>;  // complex values: single-precision parts

// Value types of the expression language.
constexpr int kTypNone = 0, kTypInt = 1, kTypReal = 2, kTypCplx = 3, kTypText = 4;
// Longest text value, and the number of operand slots of one evaluation.
constexpr int kExprTextLen = 400;
constexpr int kOperandSlots = 26;

// One operand slot. For a text, `sval` is the text itself (its size is the
// length) and `ival` holds that length.
struct Operand {
  int type = 0;  // 1 integer, 2 double, 3 complex, 4 text, 0 none
  int ival = 0;
  double rval = 0.0;
  cplx cval;
  std::string sval;
};

// A named-function call: `args[0..nargs-1]` are slot numbers into `ops`
// (1-based: ops[1]..ops[26]); args[0] is also the slot that receives the
// result. A bare name (written without brackets) comes with nargs 0 and
// args[0] the slot standing for it. The function answers by storing the value
// in ops[args[0]] and setting its type 1..4 (a text: set sval; the evaluator
// takes its size as the length); it declines with type 0.
using SysfunHook = void (*)(const std::string& name, const int* args, int nargs, Operand* ops);

// Registers the program's functions; they are offered every call before the
// library's own named functions. nullptr removes the hook.
void register_sysfun(SysfunHook hook);

// The named-function layer: the hook first, then the library's functions
// (cputime, maxint, val, if, existfile, rand, ...). Same contract as the hook.
void intrin(const std::string& name, const int* args, int nargs, Operand* ops);

// Evaluates an expression. `type` on entry is the wanted type (<= 0 any,
// 1..4 that type); on return the delivered type 1..4, or 0 / -position on
// failure (nothing is printed: the caller words its own message). Only the
// results of the delivered type are written (a text: sval and its length in
// ival). A real or complex value that overflows or is not a number fails the
// evaluation. Re-entrant: a named function may evaluate while an evaluation
// waits.
void eva(const std::string& text, int& type, int& ival, double& rval, cplx& cval,
         std::string& sval);

// Typed wrappers: flag 0 on success, -1 on failure (result then meaningless).
int ieva(const std::string& text, int& flag);
double reva(const std::string& text, int& flag);  // integers are widened
void ceva(cplx& result, const std::string& text, int& flag);
void seva(const std::string& text, std::string& result, int& flag);
bool leva(const std::string& text, int& flag);  // false on failure

// Converts one literal (a variable's value, a list element): quoted text,
// .true./.false., (re,im), real or integer. type 0 when none applies.
void varval(const std::string& text, int& ival, double& rval, cplx& cval, std::string& sval,
            int& type);

// Code (0..255) of the first character, 0 for an empty text.
int jchar(const std::string& text);

// A value as text the way `eval` stores it: an integer as its digits, a real
// by `numstr` with 6 significant digits ("0.333333", "0.25", "1.0E+10"), a
// complex as "(re,im)" with both parts so, a text between single quotes with
// its inner quotes doubled ("'it''s'").
std::string valtext(const Operand& v);
// A value as substitution inserts it: a real with 6 significant digits in
// fixed notation for magnitudes 0.1 to below 1e6 ("1.50000", "0.250000"),
// else "d.ddddddE+xx"; a complex as "(re,im)"; a text without quotes.
std::string subtext(const Operand& v);
