// Sorting with index permutation, binary search, the shared random-number
// generator, the calendar day count, singular value decomposition and erfc.
#pragma once
#include <climits>
#include <string>
#include <vector>

// In-place sorts of n keys (positions 1..n stored at a[0..n-1]) that apply
// every exchange to idx as well; without `keep` idx is first set to 1..n.
// One non-recursive quicksort with the middle key as pivot; equal keys may
// change their order, idx records where each key came from.
void isort(int* a, int* idx, int n, bool keep);
// Pairs stored by columns: pair i is key[2(i-1)], key[2(i-1)+1].
void isort2(int* key, int* idx, int n, bool keep);
// m-tuples stored by columns: tuple i is key[m(i-1)] .. key[m(i-1)+m-1].
void isortm(int* key, int* idx, int m, int n, bool keep);
void rsort(double* a, int* idx, int n, bool keep);
// Convenience forms on whole vectors; idx is resized to the key count.
void isort(std::vector<int>& a, std::vector<int>& idx, bool keep = false);
void rsort(std::vector<double>& a, std::vector<int>& idx, bool keep = false);

// Binary search in an ascending or descending table of n entries (table[0] is
// position 1). With `nearest` the last position whose entry is not above x
// (ascending); otherwise the position of an entry equal to x, or 0.
int lookr(double x, const double* table, int n, bool nearest);
int looks(const std::string& word, const std::string* table, int n, bool nearest);

// Uniform deviate in (0,1); a seed idum <= 0 reseeds the shared generator.
double ran1(int& idum);
// Magnitude and negation of a seed without leaving int: INT_MIN, the one
// value without a positive counterpart, stands for INT_MAX, the seed that
// ran1 itself starts from when handed INT_MIN.
inline int seedneg(int s) { return s == INT_MIN ? INT_MAX : -s; }
inline int seedabs(int s) { return s < 0 ? seedneg(s) : s; }
// The nearest integer of x (halves away from zero) kept within lo..hi; the
// clamp is done on the real, so that no value of x wraps around (NaN: lo).
int nintclamp(double x, int lo, int hi);
// Gaussian deviate of mean 0 and variance 1 from the same generator.
double gasdev(int& idum);
// The shared state of ran1 and gasdev (the caller's idum aside): its shuffle
// table, the second generator and gasdev's saved deviate. ran1_start() is
// the state a new process begins with.
struct Ran1State {
  int iv[33];
  int iy;
  int idum2;
  bool iset;
  double gset;
};
Ran1State ran1_state();
void ran1_setstate(const Ran1State& s);
Ran1State ran1_start();
// out[0..n-1] = n successive gasdev(idum) calls, without the call overhead.
void gasdev_fill(int& idum, double* out, long n);

// Days from 1 January 1970 to the date; a negative year is first increased
// by 1 in the caller's variable.
int numday(int& year, int month, int day);

// Singular value decomposition a = U diag(w) V^T of the m x n matrix in a
// (by columns, leading dimension mp); U replaces a, w has n entries, v is
// np x np by columns. At most 100 columns. False when an iteration did not
// converge (reported as an error; the results are then unreliable).
bool svd(double* a, int m, int n, int mp, int np, double* w, double* v);
// Least-squares solution x (n entries) of a x = b (m entries) from svd's
// result; zero singular values contribute nothing.
void svdbs(const double* u, const double* w, const double* v, int m, int n, int mp, int np,
           const double* b, double* x);
// Complementary error function (fractional error below 1.2e-7).
double erfcc(double x);
