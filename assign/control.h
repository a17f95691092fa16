// Run steps of the assignment (control_class): each works on the problem
// record between its start and end lines; and the subsystem's fatal report
// (error_class).
#pragma once
#include <string>

#include "assign/datastruct.h"

namespace control_class {

// Start and end lines of a step.
void print_statusstarts(const std::string& text);
void print_statusstarti(const std::string& text, int n);
void print_statusstartr(const std::string& text, double x);
void print_statusstartc(const std::string& text, const std::string& text2);
void print_statusend(const std::string& text);

// Steps of the score command, in the order it runs them.
void load_spectra(datastruct& d);
void load_atoms(datastruct& d);
void load_res(datastruct& d);
void make_coh(datastruct& d);
void load_exppeaks(datastruct& d);
void init_score(datastruct& d);
void load_assignment(datastruct& d, const std::string& file);
void rebuild_assignment(datastruct& d);
void score_assignment(datastruct& d);
void write_localscore(datastruct& d, const std::string& file);

// The line "Score " s: the text, one blank and s as F9.5.
std::string score_line(double s);

}  // namespace control_class

namespace error_class {

// Prints "*** ERROR: " and the message on a free-format line and ends the
// program with a non-zero status.
[[noreturn]] void print_err(const std::string& message);

}  // namespace error_class
