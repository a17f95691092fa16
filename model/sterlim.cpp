// Steric lower limits of position pairs: per-position data and a sorted row
// of exceptions per earlier position.
#include "model/sterlim.h"

#include <algorithm>

#include "model/arraykey.h"

// One counter for every store, so that a copy never shares a version with
// other contents.
void StericLimits::touch() {
  static std::uint64_t versions = 0;
  version_ = ++versions;
}

void StericLimits::reset(int n) {
  touch();
  n_ = n;
  pos_.assign(std::size_t(n) + 1, Pos{});
  exc_.clear();
  exc_.shrink_to_fit();
  exc_.resize(std::size_t(n) + 1);
  last_.assign(std::size_t(n) + 1, 0);
  if (n == 0) pos_.shrink_to_fit(), last_.shrink_to_fit();
}

const double* StericLimits::find(const Row& e, int q) {
  auto it = std::lower_bound(e.begin(), e.end(), q, [](const std::pair<int, double>& x, int k) { return x.first < k; });
  return it != e.end() && it->first == q ? &it->second : nullptr;
}

void StericLimits::set(int p, int q, double v) {
  touch();
  Row& e = exc_[std::size_t(p)];
  if (e.empty() || e.back().first < q) {
    e.emplace_back(q, v);
    last_[std::size_t(p)] = q;
    return;
  }
  auto it = std::lower_bound(e.begin(), e.end(), q, [](const std::pair<int, double>& x, int k) { return x.first < k; });
  if (it != e.end() && it->first == q) it->second = v;
  else e.insert(it, {q, v});
}

std::size_t StericLimits::exceptions() const {
  std::size_t k = 0;
  for (const Row& e : exc_) k += e.size();
  return k;
}

std::uint64_t StericLimits::key() const {
  ArrayKey k;
  k.add(n_);
  for (int p = 1; p <= n_; ++p) {
    const Pos& c = pos_[std::size_t(p)];
    k.add(c.atom), k.add(c.unit), k.add(c.ax2), k.add(c.ax3), k.add(c.hb), k.real(c.rad);
    const Row& e = exc_[std::size_t(p)];
    k.add(int(e.size()));
    for (const auto& x : e) k.add(x.first), k.real(x.second);
  }
  return k.h;
}
