// Process entry of duomark.
#include "main/telva.h"

#ifdef DUOMARK_NATIVE_BITS
#include <cstdio>
#endif

int main() {
#ifdef DUOMARK_NATIVE_BITS
  // Built for the bit-count instructions: stop with a message rather than on
  // an illegal instruction.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("popcnt") || !__builtin_cpu_supports("bmi") ||
      !__builtin_cpu_supports("lzcnt")) {
    std::fputs("duomark: this build needs a processor with the popcnt, lzcnt and tzcnt "
               "instructions; build without DUOMARK_NATIVE_BITS.\n", stderr);
    return 1;
  }
#endif
  telva(command_table());
}
