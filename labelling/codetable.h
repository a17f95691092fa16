// Hash table from schedule codes to per-code working data, emptied at once by
// a generation stamp, so that grouping cells by code costs no clearing pass.
#pragma once
#include <cstdint>

namespace uniquepairs {

// Data is a small struct of counters; a slot met for the first time in the
// current generation starts from Data{}.
template <class Data>
struct CodeTable {
  static constexpr int kSize = 2048;
  struct Slot : Data {
    uint32_t gen = 0;
    int code = 0;
  };
  Slot slot[kSize];
  uint32_t gen = 0;
  // Starts a new generation: every slot counts as empty.
  void reset() {
    if (++gen == 0) {
      for (auto& s : slot) s.gen = 0;
      gen = 1;
    }
  }
  Slot& find(int code) {
    uint32_t h = (uint32_t)code * 2654435761u >> 21;
    while (true) {
      Slot& s = slot[h & (kSize - 1)];
      if (s.gen != gen) {
        s.gen = gen;
        s.code = code;
        static_cast<Data&>(s) = Data{};
        return s;
      }
      if (s.code == code) return s;
      ++h;
    }
  }
};

}  // namespace uniquepairs
