// A key over array contents (FNV-1a), to tell whether stored data changed
// since it was last looked at.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/array.h"

struct ArrayKey {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  void add(int v) { bytes(&v, sizeof v); }
  void real(double v) { bytes(&v, sizeof v); }
  // The first n entries of an array (fewer when it holds fewer).
  template <class T>
  void add(const DArr<T>& a, long n) {
    const std::size_t m = std::min(a.size(), std::size_t(std::max(n, 0L)));
    add(int(m));
    if (m > 0) bytes(a.data(), m * sizeof(T));
  }
};
