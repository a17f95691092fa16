// Displays of one character per column: the blocks that keep such a display
// within the output line, and the ruler of numbers above its columns.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace columns {

// First and last column (1-based) of the blocks that show columns 1..n with
// at most `width` columns each: one block when they fit, otherwise blocks of
// about equal width in order. No block when n < 1.
std::vector<std::pair<int, int>> blocks(int n, int width);

// Ruler of columns first..last: number(c) is the number of column c, gap(c)
// marks a column that separates segments and bears no number. Three passes
// place the numbers of the first and of the last column of each segment,
// then those that are multiples of 5, each right-aligned on its column and
// only where it keeps a blank from every other number. The `margin` blank
// positions in front of column `first` may hold the head of a number; the
// result has margin + last - first + 1 characters.
std::string ruler(int first, int last, int margin, const std::function<int(int)>& number,
                  const std::function<bool(int)>& gap);

}  // namespace columns
