// Internal stages of the expression evaluator shared by the scalar and the
// element-wise evaluation: the work area, scanning and reduction.
#pragma once
#include <string>

#include "mervol/expr.h"

namespace exprcore {

constexpr int kMaxNames = 20;  // named functions per expression
constexpr int kMaxArgs = 19;   // arguments per call
constexpr int kCodeLen = 400;  // code characters per expression

// What a scanned operand stands for until it is resolved.
enum class Ref { Literal, Var, ListVar, Bare, Elem };

// The working storage of one evaluation. Every evaluation owns one, so an
// evaluation started by a named function leaves the waiting one intact.
struct Work {
  std::string E;                 // code string
  Operand ops[kOperandSlots + 1];       // operand slots 1..26
  Ref ref[kOperandSlots + 1] = {};
  int refidx[kOperandSlots + 1] = {};   // variable number, name number or element name
  int tokpos[kOperandSlots + 1] = {};   // position of the operand's token (1-based)
  int nop = 0;
  std::string efnam[kMaxNames + 1];
  int nfn = 0;
  bool elementwise = false;      // no texts, no substrings, 28 built-ins
  int listtype[kOperandSlots + 1] = {}; // element-wise: type of list items per slot
};

// Callback of the element-wise evaluation: index (1-based) of a per-element
// name, 0 when the name is none of them.
using ElemLookup = int (*)(const std::string& name, void* ctx);

// Scans `text` (trailing blanks removed by the caller) into w. On failure
// returns false with `type` = -position of the failing token.
bool scan(const std::string& text, Work& w, int& type, ElemLookup elem = nullptr,
          void* ctx = nullptr);
// Reduces the code string to "A"; false on failure.
bool reduce(Work& w);

// Built-in functions: code character of a name, 0 when none.
char builtin_code(const std::string& name, bool elementwise);
bool is_builtin_code(unsigned char c);
// Applies a built-in to 1, 2 or more argument slots; result in ops[args[0]].
// Returns 1 done, 0 failure, -1 the built-in does not take that many arguments.
int apply_builtin(char code, const int* args, int nargs, Operand* ops);

// False for a real or complex value that is infinite or not a number: an
// overflow or a NaN fails the evaluation like a domain error.
bool finite(const Operand& o);

// Operator application on two operands (result in x). False on failure.
bool binop(char op, Operand& x, Operand y);
bool relop(char op, Operand& x, const Operand& y);
bool negate(Operand& x, bool textfails);

// List element k (1-based) of a value text, commas inside quotes not
// separating; false when absent or empty.
bool list_element(const std::string& text, int k, std::string& elem);
// Removes the quotes of a quoted text as `varval` does.
std::string unquote(const std::string& text);

}  // namespace exprcore
