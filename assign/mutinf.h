// Population statistics (mutinf_class): per item the scores of the saved
// population members and a significance weight from a t-test of the recent
// scores against their decayed history.
#pragma once
#include <vector>

#include "model/array.h"

struct mutinf {
  int nItems = 0;
  int nMembers = 0;
  DArr<double> batchSum, histSum, batchSq, histSq;
  DArr<int> batchCount;
  DArr<double> histWeight;
  DArr<double> signif;  // 1.0 until an evaluation sets it
  DArr<double> scores;  // (members, items): the last score added
};

namespace mutinf_class {

void init_mutinf(mutinf& m, int nItems, int nMembers);
void del_mutinf(mutinf& m);
void add_mutinf2(mutinf& m, double score, int item, int member);
// Pooled t-test of the batch against the history per item, then the batch
// is folded into the history (decay 0.9 in single precision).
void calc_signif(mutinf& m);
// result[a - first] := sum over items of significance x score of member a.
void get_score(const mutinf& m, int first, int last, double* result);
const DArr<double>& get_sig(const mutinf& m);

// The numerical routines of the evaluation; kept in this namespace, apart
// from the routines of the same names elsewhere, whose settings differ.
double gammln(double x);
double betacf(double a, double b, double x);
double betai(double a, double b, double x);
std::vector<double> arth(double first, double increment, int n);

}  // namespace mutinf_class
