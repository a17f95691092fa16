// Steric lower limits of pairs of steric-list positions, without a table over
// all pairs: the value of a pair follows from per-position data (fixed
// distance, hydrogen-bond marks, radii) except for the few pairs held as
// exceptions (pairs bonded through a link, 1-4 pairs, limits set by command).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

class StericLimits {
 public:
  // What the pair rule reads of one list position, taken when the list is built.
  struct Pos {
    int atom = 0, unit = 0, ax2 = 0, ax3 = 0, hb = 0;
    double rad = 0.0;
  };

  // Empties the store for n positions (1..n).
  void reset(int n);
  void release() { reset(0); }
  int size() const { return n_; }
  Pos& pos(int p) {
    touch();
    return pos_[std::size_t(p)];
  }
  // Changes with every change of any limit (never 0): limits taken at one
  // version hold while it stays.
  std::uint64_t version() const { return version_; }
  // Marks the limits as those the build of the list gives; edited() tells
  // whether any limit was set since (a limit set by command).
  void built() { built_ = version_; }
  bool edited() const { return version_ != built_; }

  // The limit of positions p < q.
  double get(int p, int q) const {
    // Most rows hold only pairs of near residues: a later q needs no search.
    if (q <= last_[std::size_t(p)]) {
      const double* v = find(exc_[std::size_t(p)], q);
      if (v) return *v;
    }
    return rule(p, q);
  }
  // Stores the limit of positions p < q as an exception.
  void set(int p, int q, double v);
  // The limit of positions p < q from per-position data alone: 0 when the
  // distance is fixed by the torsion tree, 1.8 for a hydrogen-bonded pair,
  // else the sum of the radii.
  double rule(int p, int q) const { return rule(pos_[std::size_t(p)], pos_[std::size_t(q)]); }
  static double rule(const Pos& a, const Pos& b) {
    const bool fixed =
        (b.unit == a.unit) | (b.atom == a.ax2) | (b.atom == a.ax3) | (b.ax2 == a.atom) | (b.ax3 == a.atom);
    const double v = b.hb == -a.hb ? double(1.8f) : a.rad + b.rad;
    return fixed ? 0.0 : v;
  }
  // Calls f(p, q, limit) for every stored exception, p < q.
  template <class F>
  void each_exception(F f) const {
    for (int p = 1; p <= n_; ++p)
      for (const auto& x : exc_[std::size_t(p)]) f(p, x.first, x.second);
  }
  // Number of stored exceptions.
  std::size_t exceptions() const;
  // A key over every limit's inputs: the per-position data and the exceptions.
  std::uint64_t key() const;

 private:
  using Row = std::vector<std::pair<int, double>>;  // (later position, limit), sorted
  static const double* find(const Row& e, int q);
  void touch();
  std::uint64_t version_ = 0;
  std::uint64_t built_ = 0;  // the version at the end of the last build
  int n_ = 0;
  std::vector<Pos> pos_;
  std::vector<Row> exc_;
  std::vector<int> last_;  // the later position of each row's last exception (0: none)
};
