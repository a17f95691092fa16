// Group pointers of multiply assigned peaks.
#include "model/pikpoi.h"

#include "model/telvadata.h"

void pikpoi() {
  auto& t = telvadata;
  if (t.npeaks < 1) return;
  t.inpk(1) = 1;
  int h = 1;
  for (int i = 2; i <= t.npeaks; ++i) {
    if (t.npk(i) == t.npk(i - 1) && t.ipkl(i) == t.ipkl(i - 1)) {
      ++t.inpk(h);
      t.inpk(i) = h - i;
    } else {
      t.inpk(i) = 1;
      h = i;
    }
  }
}
