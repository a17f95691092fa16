// The score of an assignment (score_class): the constant scoring tables, the
// score of one coherence, and the totals of an assignment and a population.
#pragma once
#include "assign/datastruct.h"

namespace score_class {

// The mixture of a peak's own probability p1 and the background p2 for a
// window holding n peaks per expected one (1.001 when n <= 1).
double get_pall(double p1, double p2, double n);
double erfcc(double x);

// Fills and prints the scoring tables once per problem.
void init_tables(datastruct& d);
void calc_bonusfreq(datastruct& d, const double* minf, const double* maxf);
void calc_bonuspeak(datastruct& d, double& total, DArr<double>& psum);
void calc_bonusass(datastruct& d);
void calc_cohexppeaksinspec(datastruct& d);
void calc_sumpeak(datastruct& d);
void calc_bestass(datastruct& d);

// Best score of one dimension: ln(pt / get_pall(pt, pr, x)), x the peaks
// expected in a window.
double best_assdim(double x);

// Recomputes score, scoreCorr and its parts for coherence c.
void update_cohscore(datastruct& d, int c);
void update_cohscorecorrected(datastruct& d, int c);

// Other scores of one coherence, in the same fields; the run uses none.
void update_cohscoreorg(datastruct& d, int c);
void update_cohscorenewdeg(datastruct& d, int c);
void update_cohscoretest(datastruct& d, int c);
void update_cohscorelocal(datastruct& d, int c);
void update_cohscorefreq(datastruct& d, int c);
// The table step of a deviation: floor(16 |dev| / accPick) + 1, at most 16.
int score_step(double dev, double accPick);
// Stores pairs; every 1001st call prints "CORR " and their correlation.
void corr_score(double a, double b);

void score_all(datastruct& d, double& total, double& totalSig);
void score_ass(datastruct& d, double& total);
void score_pop(datastruct& d, int lo, int hi);

}  // namespace score_class
