// The program's functions offered to expressions (`sysfun`) and the look-up
// of atoms and torsion angles named by a text such as "CA.5".
#pragma once
#include <string>

#include "mervol/expr.h"
#include "model/telvadata.h"

// The evaluator's hook: claims a name by storing a value of type 1..4 in
// ops[args[0]], declines with type 0 (see SysfunHook in mervol/expr.h).
void sysfun(const std::string& name, const int* args, int nargs, Operand* ops);

// Atom or torsion-angle index named by "NAME.RESNUM" or "NAME RESNUM"; 0 when
// none. The text's first "." becomes a blank.
int iatm(std::string& text);
int iangl(std::string& text);

// The selection language, evaluated into mask (1-based; mode 1 atoms, 2
// torsion angles); error true for an illegal selection. Registered by the
// selection code; while unregistered the functions that need it decline.
using SelectFn = void (*)(const std::string& text, LArr& mask, int mode, bool& error);
void register_select(SelectFn fn);

// The target function of the current structure for `tfcalc`: false (name not
// claimed) without a molecule. Registered by the structure-calculation code.
using TfcalcFn = bool (*)(double& value);
void register_tfcalc(TfcalcFn fn);

// The per-residue target function for `tfres`(i): false (name not claimed)
// when there is none for i. Registered by the restraint code.
using TfresFn = bool (*)(int i, double& value);
void register_tfres(TfresFn fn);

// The calibration scale for `calscale`(function, distance, minimum volume):
// false after an error message. Registered by the restraint code.
using CalscaleFn = bool (*)(const std::string& fn, double r, double vmin, double& value);
void register_calscale(CalscaleFn fn);
