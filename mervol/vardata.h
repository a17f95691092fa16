// Variables and aliases of the command language: the tables, assignment
// (`setvar`), look-up, the set/show/unset/eval/external/global and alias
// commands, and the list routines that move numbers between variables and code.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"

// Values are held without trailing blanks and cut to 400 characters; the
// value "NULL" means undefined. Names are cut to 32 characters.
namespace vardata {
constexpr int kNameLen = 32;
constexpr int kValLen = 400;
constexpr int kTerm = 10;     // input level of the terminal
constexpr int kMaxUnit = 30;  // deepest macro level

// 1-based: entries 1..nvar (entry 0 unused).
inline std::vector<std::string> var(1), vardef(1);
inline int nvar = 0;
// For macro level u (11..30): index of its first local variable.
inline int nlvar[kMaxUnit + 2] = {};
// 1-based, kept in ascending name order.
inline std::vector<std::string> alias(1), alidef(1);
inline int nalias = 0;
// Current input level: 10 terminal, 11..30 macro files.
inline int iunit = kTerm;
// Name of the macro running at each level 10..30.
inline std::string filnam[kMaxUnit + 2];
inline std::string extnsn = ".tlx";
inline int irank = 0, npid = 0;
}  // namespace vardata

// The program's hook called after every assignment with the stored name and
// value; it may rewrite the value or reject it by setting the error flag.
using ExpvarHook = void (*)(const std::string& name, std::string& value);
void register_expvar(ExpvarHook hook);

// Position of the last entry of list(1..n) equal to the name, 0 if none.
int ivar(const std::string& name, const std::vector<std::string>& list, int n);
// Position of the newest variable of that name (defined or not), 0 if none.
int findvar(const std::string& name);
// Newest value of the variable; false (and value blank) when the variable
// does not exist or its value is "NULL".
bool getvar(const std::string& name, std::string& value);
// Copies the newest value, blank when none (undefined "NULL" is copied).
void getval(const std::string& name, std::string& value);
// True when the value means "undefined".
bool isnull(const std::string& value);

// Assigns a variable. Mode 0 searches all variables, 1 those outside the
// running macro's locals, 2 the global ones. Targets may carry an element
// "(n)" or substring "(i:j)" selector.
void setvar(const std::string& target, const std::string& value, int mode = 0);

// Built-ins: set, unset, show, eval, external, global; and alias.
void cmdset(const std::string& cmd, Words& par, int count);
void cmdali(Words& par, int count);

// Store a comma-separated list in a variable.
void impi(const std::string& name, const std::vector<int>& v, int n);
void impr(const std::string& name, const std::vector<double>& v, int n);
void imps(const std::string& name, const std::vector<std::string>& v, int n);
// The same list written into a text.
void listi(const std::vector<int>& v, int n, std::string& text);
void listr(const std::vector<double>& v, int n, std::string& text);
void lists(const std::vector<std::string>& v, int n, std::string& text);
// Read a comma-separated list back (0-based vectors, resized as needed). For
// expi/expr n 0 accepts any count and returns the count; for exps n is the
// maximum. Failure sets the error flag; the text is rewritten canonically.
void expi(std::string& text, std::vector<int>& v, int& n);
void expr(std::string& text, std::vector<double>& v, int& n);
void exps(std::string& text, std::vector<std::string>& v, int& n);

// Interpreter-side helpers.
// Makes a new local variable of the current level (used by var, parameter,
// syntax and macro starts).
void newlocal(const std::string& name, const std::string& value);
// Drops the local variables of level u (nvar becomes nlvar(u)-1).
void droplocals(int u);
