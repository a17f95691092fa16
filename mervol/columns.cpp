// Blocks of a column display and the ruler of numbers above its columns.
#include "mervol/columns.h"

#include <algorithm>

#include "mervol/textutil.h"

namespace columns {

std::vector<std::pair<int, int>> blocks(int n, int width) {
  std::vector<std::pair<int, int>> out;
  if (n < 1) return out;
  width = std::max(width, 1);
  // Both divisions round up, and w never exceeds width. For n = 100 and width = 80, count is 2 and
  // w is 50, giving 1-50 and 51-100 instead of 80 and 20.
  const int count = (n + width - 1) / width, w = (n + count - 1) / count;
  for (int first = 1; first <= n; first += w) out.emplace_back(first, std::min(first + w - 1, n));
  return out;
}

std::string ruler(int first, int last, int margin, const std::function<int(int)>& number,
                  const std::function<bool(int)>& gap) {
  margin = std::max(margin, 0);
  const int n = std::max(last - first + 1, 0);
  std::string out(size_t(margin + n), ' ');
  // Position p of the block (1 = column `first`, down to 1 - margin) in `out`.
  auto at = [&](int p) -> char& { return out[size_t(margin + p - 1)]; };
  auto place = [&](int c) {
    const std::string t = intstr(number(c));
    const int l = int(t.size()), k = c - first + 1;
    // The number fills positions k - l + 1 to k, so this refuses one that would start before the
    // margin. The loop below also tests the position on either side, which keeps the blank between
    // neighbours.
    if (l > k + margin) return;
    for (int p = std::max(k - l, 1 - margin); p <= std::min(k + 1, n); ++p)
      if (at(p) != ' ') return;
    out.replace(size_t(margin + k - l), size_t(l), t);
  };
  auto open = [&](int c) { return !gap(c); };
  for (int c = first; c <= last; ++c)
    if (open(c) && (c == first || gap(c - 1))) place(c);
  // In a segment of one column a number already placed blocks this second attempt.
  for (int c = first; c <= last; ++c)
    if (open(c) && (c == last || gap(c + 1))) place(c);
  for (int c = first; c <= last; ++c)
    if (open(c) && number(c) % 5 == 0) place(c);
  return out;
}

}  // namespace columns
