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

// Steps of the optimisation run.
void set_randseed(int seed);
void make_equivpeaks(datastruct& d);
void init_population(datastruct& d, int n);
void load_fixedshifts(datastruct& d, const std::string& file, bool fix);
void run_localopt(datastruct& d, int n);
void run_evolopt(datastruct& d, int n, double exponent);
// Saves the current assignment as member i; s its score, avg the new average.
void copy_assignment(datastruct& d, int i, double& s, double& avg);
void save_best(datastruct& d);
void select_activeass(datastruct& d, int nact, int lo, int hi, double f);
void score_population(datastruct& d, int lo, int hi);
void write_assignment(datastruct& d, const std::string& base);
void write_protfile(datastruct& d, const std::string& base);
void write_globalscorelist(double score, const std::string& base);
void print_bestresult(datastruct& d);
void make_statistics(datastruct& d);
void print_statistics1(datastruct& d);
void print_statistics2(datastruct& d, int n);

// The line "Score " s: the text, one blank and s as F9.5.
std::string score_line(double s);

}  // namespace control_class

namespace error_class {

// Thrown by `fail` while a command runs under `Recover`.
struct assign_error {};

// While one lives (the score command and the assignment run), a failure of
// the assignment library is an error of the command: `fail` sets the error
// flag and throws assign_error, which the command catches. Without one a
// failure ends the program with a non-zero status.
class Recover {
 public:
  Recover();
  ~Recover();
  Recover(const Recover&) = delete;
  Recover& operator=(const Recover&) = delete;
};

// The end of a failed step, its message already printed (see Recover).
[[noreturn]] void fail();
// Prints "*** ERROR: " and the message on a free-format line, then `fail`.
[[noreturn]] void print_err(const std::string& message);

}  // namespace error_class
