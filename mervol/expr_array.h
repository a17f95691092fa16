// Element-wise evaluation of an expression over arrays: per-element
// variables given by the caller, one typed result per element.
#pragma once
#include <string>
#include <vector>

#include "mervol/expr.h"

// Per-element variables: names[0..count-1] with types[j] (1 integer, 2 double,
// 3 complex); the value of variable j (0-based) for element i (1-based) is
// entry (i-1) + j*ld of the array of its type (arrays of types no variable
// has may be nullptr). Elements 1..n are evaluated (in chunks of 500);
// element i's result goes to entry i-1 of the result array of the wanted type.
// `type`: in the wanted type 1..3, out the delivered type (0 or -position on
// failure; the results of the chunks before stay written, the failing chunk
// writes none of its results). An overflow or a NaN fails like a domain
// error. n < 1 evaluates nothing and reports success. Nothing is printed.
// Re-entrant.
void meva(const std::string& expr, const std::vector<std::string>& names, int count,
          const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld, int n,
          int* ires, double* rres, cplx* cres, int& type);

// Typed wrappers: flag 0 on success, -1 on failure.
void imeva(const std::string& expr, const std::vector<std::string>& names, int count,
           const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld,
           int n, int* ires, int& flag);
void rmeva(const std::string& expr, const std::vector<std::string>& names, int count,
           const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld,
           int n, double* rres, int& flag);
void cmeva(const std::string& expr, const std::vector<std::string>& names, int count,
           const int* ivals, const double* rvals, const cplx* cvals, const int* types, int ld,
           int n, cplx* cres, int& flag);

// One variable `name` bound to each entry of the array; results replace it.
void funci(const std::string& expr, const std::string& name, int* a, int n, int& flag);
void funcr(const std::string& expr, const std::string& name, double* a, int n, int& flag);
// The same for the selected entries only (a selection entry counts by its
// lowest bit); the others keep their values.
void funcim(const std::string& expr, const std::string& name, int* a, const int* sel, int n,
            int& flag);
void funcrm(const std::string& expr, const std::string& name, double* a, const int* sel, int n,
            int& flag);
void funcim(const std::string& expr, const std::string& name, int* a, const std::vector<bool>& sel,
            int n, int& flag);
void funcrm(const std::string& expr, const std::string& name, double* a,
            const std::vector<bool>& sel, int n, int& flag);

// Moves the selected entries of a[0..n-1] to the front; count = their number.
void sepi(int* a, const int* sel, int n, int& count);
void sepr(double* a, const int* sel, int n, int& count);
