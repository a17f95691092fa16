// The session file "session.s": the first 150 entries of the ten stored
// labellings, their sizes, ixtract and the allowed duplicates (writesession,
// readsession), one value per line in 5 columns.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"

namespace {

const char kSessionFile[] = "session.s";
constexpr int kSavedEntries = 150;
constexpr int kLines = kSavedEntries * kLabCount * 4 + kLabCount + 1 + kLabTypes * kLabTypes;

bool fits5(int v) { return v >= -9999 && v <= 99999; }

// The saved values in file order (lines 1 to 6011); the table follows.
std::vector<int*> headvalues() {
  LabLabeldata& d = lab_labeldata;
  std::vector<int*> v;
  v.reserve(kLines);
  for (int i = 1; i <= kSavedEntries; ++i)
    for (int k = 1; k <= kLabCount; ++k) {
      v.push_back(&d.ias_front(i, k));
      v.push_back(&d.ias_end(i, k));
      v.push_back(&d.ioccur(i, k));
      v.push_back(&d.ischedulenr(i, k));
    }
  for (int k = 1; k <= kLabCount; ++k) v.push_back(&d.ilabelsize[k]);
  v.push_back(&d.ixtract);
  return v;
}

// Line count printed after the first two blocks, then one more per table entry.
constexpr int kCountEntries = 1501;
constexpr int kCountHead = 1512;

}  // namespace

void writesession(Words&, int&, int) {
  std::vector<int*> head = headvalues();
  LabLabeldata& d = lab_labeldata;
  // Refuse before writing anything that would not read back as written.
  auto check = [](int v) {
    if (fits5(v)) return true;
    errmsg("Value " + intp(v) + " does not fit the 5 columns of the session file.");
    return false;
  };
  for (int* p : head)
    if (!check(*p)) return;
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b)
      if (!check(d.iallowed_dupes(a, b))) return;
  std::FILE* f = std::fopen(kSessionFile, "w");
  if (!f) {
    errmsg("Cannot open session file " + strq(kSessionFile) + " for writing.");
    return;
  }
  bool ok = true;
  auto put = [&](int v) { ok = ok && std::fprintf(f, "%5d\n", v) == 6; };
  int nhead = kSavedEntries * kLabCount * 4;
  for (int j = 0; j < nhead; ++j) put(*head[j]);
  plain::Line().i(kCountEntries).put();
  for (int j = nhead; j < (int)head.size(); ++j) put(*head[j]);
  plain::Line().i(kCountHead).put();
  int line = kCountHead;
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) {
      plain::Line().s("writin").i(a).i(b).i(d.iallowed_dupes(a, b)).put();
      put(d.iallowed_dupes(a, b));
      plain::Line().i(++line).put();
    }
  plain::Line().i(line).put();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) errmsg("Error writing session file " + strq(kSessionFile) + ".");
}

void readsession(Words&, int&, int) {
  // The whole file is read and checked first, so that a damaged file
  // changes nothing in memory.
  std::ifstream in(kSessionFile);
  if (!in) {
    errmsg("Session file " + strq(kSessionFile) + " cannot be opened.");
    return;
  }
  std::vector<int> values;
  values.reserve(kLines);
  std::string text;
  while ((int)values.size() < kLines && std::getline(in, text)) {
    size_t a = text.find_first_not_of(" \t\r");
    size_t b = text.find_last_not_of(" \t\r");
    int v = 0;
    auto [ptr, ec] = a == std::string::npos ? std::from_chars(text.data(), text.data(), v)
                                            : std::from_chars(text.data() + a, text.data() + b + 1, v);
    if (a == std::string::npos || ec != std::errc() || ptr != text.data() + b + 1) {
      errmsg("Line " + intp((int)values.size() + 1) + " of session file " + strq(kSessionFile) +
             " holds no integer.");
      return;
    }
    values.push_back(v);
  }
  if ((int)values.size() < kLines) {
    errmsg("Session file " + strq(kSessionFile) + " ends after " + intp((int)values.size()) +
           " of " + intp(kLines) + " lines.");
    return;
  }
  int nhead = kSavedEntries * kLabCount * 4;
  for (int k = 0; k < kLabCount; ++k) {
    int size = values[nhead + k];
    if (size < 0 || size > kLabEntries) {
      errmsg("Session file " + strq(kSessionFile) + " gives labelling " + intp(k + 1) +
             " an illegal size " + intp(size) + ".");
      return;
    }
  }
  std::vector<int*> head = headvalues();
  int j = 0;
  for (; j < nhead; ++j) *head[j] = values[j];
  plain::Line().i(kCountEntries).put();
  for (; j < (int)head.size(); ++j) *head[j] = values[j];
  plain::Line().i(kCountHead).put();
  plain::Line().s("ixtract:").i(lab_labeldata.ixtract).put();
  int line = kCountHead;
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) {
      plain::Line().s("reading").i(a).i(b).put();
      lab_labeldata.iallowed_dupes(a, b) = values[j++];
      plain::Line().s("read").i(lab_labeldata.iallowed_dupes(a, b)).put();
      plain::Line().i(++line).put();
    }
  plain::Line().i(line).put();
}
