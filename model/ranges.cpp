// Residue ranges: the range-list reader over residue numbers and the writer
// of compact range texts.
#include "model/ranges.h"

#include <climits>
#include <unordered_set>

#include "mervol/messages.h"
#include "mervol/textutil.h"
#include "model/telvadata.h"

namespace {

using textutil::trim;

// Reads one item into start and end (bounds on entry); false when illegal.
bool readitem(const std::string& item0, int low, int high, int& start, int& end) {
  std::string item = trim(item0);
  start = low, end = high;
  if (item == "*") return true;
  size_t sep = item.find("..");
  size_t seplen = 2;
  if (sep == std::string::npos) {
    seplen = 1;
    // A leading '-' is a sign, so "-5" stays one number. A later '-' separates: "5-10" gives 5 and
    // 10. A range that starts with a negative number needs "..", as in "-5..10".
    sep = item.size() > 1 && item[0] != '-' ? item.find('-') : std::string::npos;
  }
  bool err = false;
  if (sep != std::string::npos) {
    if (item.size() <= 2) return false;
    std::string a = item.substr(0, sep), b = item.substr(sep + seplen);
    // A blank end keeps the bound set on entry: with bounds 1 and 80, "70.." reads as 70..80 and
    // "..5" as 1..5.
    if (!trim(a).empty()) start = intval(a, err);
    if (err) return false;
    if (!trim(b).empty()) end = intval(b, err);
    if (err) return false;
  } else {
    // An empty item reads as 0 and so passes only when 0 lies within low..high.
    start = end = intval(item, err);
    if (err) return false;
  }
  // Ends outside the bounds and reversed ranges such as "20..10" are refused, not clipped or
  // swapped.
  return start >= low && start <= high && end >= start && end <= high;
}

}  // namespace

int intval(const std::string& text, bool& error) {
  std::string t = text;
  lefstr(t);
  if (t.size() > 20) t.resize(20);
  error = false;
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  long long v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == ' ') continue;  // blanks inside the field are ignored
    if (c < '0' || c > '9') {
      error = true;
      return 0;
    }
    v = v * 10 + (c - '0');
    // Testing after each digit keeps v far below the long long limit. The test looks at the
    // magnitude, so -2147483648 is refused too.
    if (v > INT_MAX) {
      error = true;
      return 0;
    }
  }
  return int(neg ? -v : v);
}

void rangem(const std::string& text, int& low, int& high, bool& error) {
  int s, e;
  error = !readitem(text, low, high, s, e);
  // On an illegal item low and high keep the bounds they came with.
  if (!error) low = s, high = e;
}

void mrange(const std::string& text, int low, int high, DArr<bool>& flags, bool& error) {
  const Telvadata& d = telvadata;
  if (flags.extent() < d.nr) flags.alloc(d.nr);
  for (int r = 1; r <= d.nr; ++r) flags(r) = false;
  error = false;
  // The first residue that bears each number is the one a number flags.
  std::unordered_set<int> seen;
  std::vector<char> first(d.nr + 1, 0);
  // With residues numbered 1, 2, 3, 1, 2 only the first three are marked, so "1..2" does not flag
  // the fourth and fifth.
  for (int r = 1; r <= d.nr; ++r) first[r] = seen.insert(d.ir(r)).second;

  std::string t = text;
  size_t last = t.find_last_not_of(' ');
  t = last == std::string::npos ? std::string() : t.substr(0, last + 1);
  size_t pos = 0;
  for (;;) {
    size_t comma = t.find(',', pos);
    std::string item = t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int start, end;
    if (!readitem(item, low, high, start, end)) {
      errmsg("Illegal range " + strq(item) + ".@/The residues are numbered " + intp(low) + " to " + intp(high) + ".");
      error = true;
      return;
    }
    // Numbers inside the range that no residue bears are passed over without an error.
    for (int r = 1; r <= d.nr; ++r)
      if (first[r] && d.ir(r) >= start && d.ir(r) <= end) flags(r) = true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

std::string ranges(const DArr<bool>& flags, const DArr<int>& numbers, int n) {
  auto num = [&](int i) {
    std::string s = std::to_string(numbers(i));
    return s.size() > 5 ? std::string(5, '*') : s;
  };
  std::string out;
  for (int i = 1; i <= n; ++i) {
    if (!flags(i)) continue;
    // Runs follow the index, not the number: flagged neighbours numbered 10 and 50 are written
    // "10..50".
    int j = i;
    while (j < n && flags(j + 1)) ++j;
    if (!out.empty()) out += ", ";
    out += num(i);
    if (j > i) out += ".." + num(j);
    i = j;
  }
  return out;
}
