// The session file "session.s": the ten stored labellings with their
// occurrence counts, their sizes, ixtract and the allowed duplicates
// (writesession, readsession), one value per line in 5 columns (a wider
// value whole, after a blank).
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mervol/outfile.h"
#include "files/textio.h"
#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"
#include "model/quantities.h"

namespace {

// Layout: entries 1..150 of every labelling (entry outer, labelling inner;
// front, end, occurrence, code), the ten sizes, ixtract, the 21 by 21 table.
// Entries past 150 follow the table, labelling by labelling in the same four
// values, so that a labelling is saved and restored whole while a file of
// labellings within 150 entries keeps its 6452 lines.
const char kSessionFile[] = "session.s";
constexpr int kSavedEntries = 150;
constexpr int kEntryLines = kSavedEntries * kLabCount * 4;
constexpr int kLines = kEntryLines + kLabCount + 1 + kLabTypes * kLabTypes;

// Lines a file needs for labellings of the given sizes.
long long neededlines(const int* sizes) {
  long long n = kLines;
  for (int k = 0; k < kLabCount; ++k)
    if (sizes[k] > kSavedEntries) n += 4LL * (sizes[k] - kSavedEntries);
  return n;
}

void pushentry(const LabLabeldata& d, int i, int k, std::vector<int>& v) {
  v.push_back(d.ias_front(i, k));
  v.push_back(d.ias_end(i, k));
  v.push_back(d.ioccur(i, k));
  v.push_back(d.ischedulenr(i, k));
}

void takeentry(LabLabeldata& d, int i, int k, const std::vector<int>& v, std::size_t& j) {
  d.ias_front(i, k) = v[j++];
  d.ias_end(i, k) = v[j++];
  d.ioccur(i, k) = v[j++];
  d.ischedulenr(i, k) = v[j++];
}

std::string where(long long line) {
  return "Line " + intp((int)line) + " of session file " + strq(kSessionFile);
}

// One value a line, in its 5 columns or wider after a blank; blanks, tabs
// and a carriage return around it are allowed.
bool readvalue(const std::string& text, int& v) {
  size_t a = text.find_first_not_of(" \t\r");
  size_t b = text.find_last_not_of(" \t\r");
  if (a == std::string::npos) return false;
  auto [ptr, ec] = std::from_chars(text.data() + a, text.data() + b + 1, v);
  return ec == std::errc() && ptr == text.data() + b + 1;
}

// Reads every value of the file: as many lines as the sizes ask for, and
// nothing after them but blank lines. "" when the file reads, else the message.
std::string readvalues(std::istream& in, std::vector<int>& values) {
  values.reserve(kLines);
  long long needed = kLines;
  std::string text;
  while ((long long)values.size() < needed && std::getline(in, text)) {
    int v = 0;
    if (!readvalue(text, v)) return where((long long)values.size() + 1) + " holds no integer.";
    values.push_back(v);
    if ((int)values.size() != kEntryLines + kLabCount) continue;
    // The sizes are known: check them and count the lines of the entries past 150.
    const int* sizes = values.data() + kEntryLines;
    for (int k = 0; k < kLabCount; ++k)
      if (!lab_utils::labcount(sizes[k]))
        return "Session file " + strq(kSessionFile) + " gives labelling " + intp(k + 1) +
               " an illegal size " + intp(sizes[k]) + ".";
    needed = neededlines(sizes);
  }
  if (values.empty()) return "Session file " + strq(kSessionFile) + " is empty.";
  if ((long long)values.size() < needed)
    return "Session file " + strq(kSessionFile) + " ends after " + intp((int)values.size()) + " of " +
           intp((int)std::min<long long>(needed, 2147483647LL)) + " lines.";
  for (long long line = needed + 1; std::getline(in, text); ++line)
    if (text.find_first_not_of(" \t\r") != std::string::npos)
      return where(line) + " follows the last of the " + intp((int)needed) + " lines the file needs.";
  return "";
}

// The four values of one saved entry, from its first line on. An entry of a
// labelling holds two residue types; one past the labelling's size is
// what memory held there, 0 where nothing was ever stored.
std::string checkentry(const std::vector<int>& values, long long line, bool inlabel) {
  const int* v = values.data() + line - 1;
  for (int f = 0; f < 2; ++f)
    if (!lab_utils::labtype(v[f]) && (inlabel || v[f] != 0))
      return where(line + f) + ": Illegal residue type " + intp(v[f]) + ".";
  if (!lab_utils::labcount(v[2])) return where(line + 2) + ": Illegal occurrence count " + intp(v[2]) + ".";
  if (!lab_utils::labcode(v[3])) return where(line + 3) + ": " + lab_utils::codefault(v[3]) + ".";
  return "";
}

// Every saved entry against the values a stored labelling can hold, in file
// order; the sizes are checked as they are read, the allowed duplicates
// against the range setdupes takes; ixtract, which nothing else sets or
// uses, may hold any integer.
std::string checkvalues(const std::vector<int>& values) {
  const int* sizes = values.data() + kEntryLines;
  for (int i = 1; i <= kSavedEntries; ++i)
    for (int k = 1; k <= kLabCount; ++k) {
      std::string fault = checkentry(values, ((i - 1) * kLabCount + k - 1) * 4LL + 1, i <= sizes[k - 1]);
      if (!fault.empty()) return fault;
    }
  for (long long line = kEntryLines + kLabCount + 2; line <= kLines; ++line)
    if (!quantity::within(quantity::kDuplicates, values[line - 1])) {
      std::string name = quantity::range(quantity::kDuplicates).name;
      name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
      return where(line) + ": " + name + " " + intp(values[line - 1]) + " out of range (" +
             quantity::describe(quantity::kDuplicates) + ").";
    }
  long long line = kLines + 1;
  for (int k = 1; k <= kLabCount; ++k)
    for (int i = kSavedEntries + 1; i <= sizes[k - 1]; ++i, line += 4) {
      std::string fault = checkentry(values, line, true);
      if (!fault.empty()) return fault;
    }
  return "";
}

// Line count printed after the first two blocks, then one more per table entry.
constexpr int kCountEntries = 1501;
constexpr int kCountHead = 1512;

}  // namespace

void writesession(Words&, int&, int) {
  const LabLabeldata& d = lab_labeldata;
  std::vector<int> values;
  for (int i = 1; i <= kSavedEntries; ++i)
    for (int k = 1; k <= kLabCount; ++k) pushentry(d, i, k, values);
  for (int k = 1; k <= kLabCount; ++k) values.push_back(d.ilabelsize[k]);
  values.push_back(d.ixtract);
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) values.push_back(d.iallowed_dupes(a, b));
  for (int k = 1; k <= kLabCount; ++k)
    for (int i = kSavedEntries + 1; i <= d.ilabelsize[k]; ++i) pushentry(d, i, k, values);
  OutFile out;
  if (!out.open(kSessionFile, false)) {
    errmsg("Cannot open session file " + strq(kSessionFile) + " for writing.");
    return;
  }
  std::ostream& os = out.stream();
  std::size_t j = 0;
  auto put = [&]() { os << textio::fmtirow({values[j++]}, 5) << '\n'; };
  while (j < (std::size_t)kEntryLines) put();
  plain::Line().i(kCountEntries).put();
  for (int n = 0; n <= kLabCount; ++n) put();
  plain::Line().i(kCountHead).put();
  int line = kCountHead;
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) {
      plain::Line().s("writin").i(a).i(b).i(d.iallowed_dupes(a, b)).put();
      put();
      plain::Line().i(++line).put();
    }
  while (j < values.size()) put();
  plain::Line().i(line).put();
  if (!out.commit()) errmsg("Error writing session file " + strq(kSessionFile) + ".");
}

void readsession(Words&, int&, int) {
  // The whole file is read and checked first, so that a damaged file
  // changes nothing in memory.
  std::ifstream file;
  if (!textio::openread(file, kSessionFile)) {
    errmsg("Session file " + strq(kSessionFile) + " cannot be opened.");
    return;
  }
  std::istringstream in;
  if (!textcheck::loadfile(file, kSessionFile, in)) return;
  std::vector<int> values;
  std::string fault = readvalues(in, values);
  if (fault.empty()) fault = checkvalues(values);
  if (!fault.empty()) {
    errmsg(fault);
    return;
  }
  LabLabeldata& d = lab_labeldata;
  std::size_t j = 0;
  for (int i = 1; i <= kSavedEntries; ++i)
    for (int k = 1; k <= kLabCount; ++k) takeentry(d, i, k, values, j);
  plain::Line().i(kCountEntries).put();
  for (int k = 1; k <= kLabCount; ++k) d.ilabelsize[k] = values[j++];
  d.ixtract = values[j++];
  plain::Line().i(kCountHead).put();
  plain::Line().s("ixtract:").i(d.ixtract).put();
  int line = kCountHead;
  for (int a = 1; a <= kLabTypes; ++a)
    for (int b = 1; b <= kLabTypes; ++b) {
      plain::Line().s("reading").i(a).i(b).put();
      d.iallowed_dupes(a, b) = values[j++];
      plain::Line().s("read").i(d.iallowed_dupes(a, b)).put();
      plain::Line().i(++line).put();
    }
  for (int k = 1; k <= kLabCount; ++k)
    for (int i = kSavedEntries + 1; i <= d.ilabelsize[k]; ++i) takeentry(d, i, k, values, j);
  plain::Line().i(line).put();
}
