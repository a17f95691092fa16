// Group pointers of multiply assigned peaks, volume shares and group equality.
#include "model/pikpoi.h"

#include "model/restrgroups.h"
#include "model/telvadata.h"

void pikpoi(int from) {
  auto& t = telvadata;
  if (t.npeaks < 1 || from > t.npeaks) return;
  int h = 1;
  if (from <= 1) {
    from = 2;
    t.inpk(1) = 1;
  } else {
    // Record from - 1 may itself be a continuation, so counting resumes at its head, whose inpk
    // must cover only the records before `from`.
    h = pikhead(from - 1);
  }
  for (int i = from; i <= t.npeaks; ++i) {
    if (t.npk(i) == t.npk(i - 1) && t.ipkl(i) == t.ipkl(i - 1)) {
      ++t.inpk(h);
      // Three records starting at index 4 get 3, -1 and -2.
      t.inpk(i) = h - i;
    } else {
      t.inpk(i) = 1;
      h = i;
    }
  }
}

int pikhead(int i) {
  int p = telvadata.inpk(i);
  return p < 0 && i + p >= 1 ? i + p : i;
}

int pikcount(const std::function<bool(int)>& counted) {
  int n = 0, last = 0;
  for (int i = 1; i <= telvadata.npeaks; ++i) {
    if (!counted(i)) continue;
    const int h = pikhead(i);
    // Comparing with the last head alone is enough because the records of a group are consecutive.
    n += h != last;
    last = h;
  }
  return n;
}

void pikvol() {
  auto& t = telvadata;
  for (int i = 1; i <= t.npeaks; ++i) {
    int n = t.inpk(i);
    // Continuation records hold a negative inpk; their volumes are handled with their head.
    if (n < 1) continue;
    double s = 0.0;
    for (int k = i; k < i + n; ++k) s += t.volcon(k);
    if (s > 0.0)
      for (int k = i; k < i + n; ++k) t.volcon(k) /= s;
  }
}

bool pikeq(int i, int j) {
  const auto& t = telvadata;
  return samepairs(t.inpk, t.ipa, i, j);
}
