// Labelling and pattern-string files: the commands readlabel, writelabel and
// readstr and the two readers they use.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "files/textio.h"
#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0' || s.back() == '\r')) s.pop_back();
  return s;
}

// Integer of a fixed-column field; a blank field reads as 0. False when the
// field holds something other than one integer.
bool field(const std::string& line, std::size_t from, std::size_t width, int& value) {
  std::string f = from < line.size() ? line.substr(from, width) : std::string();
  std::size_t a = f.find_first_not_of(' ');
  if (a == std::string::npos) {
    value = 0;
    return true;
  }
  std::size_t b = f.find_last_not_of(' ');
  std::string t = f.substr(a, b - a + 1);
  try {
    std::size_t used = 0;
    long v = std::stol(t, &used);
    if (used != t.size()) return false;
    value = (int)v;
    return true;
  } catch (...) {
    return false;
  }
}

bool openfile(const std::string& name, std::istringstream& text) {
  putlin(2, "opening file '" + strp(rtrim(name)) + "'");
  std::ifstream in;
  if (!textio::openread(in, rtrim(name))) {
    errmsg("Input file " + strq(rtrim(name)) + " cannot be opened.@/" + whynotopen(rtrim(name)));
    return false;
  }
  return textcheck::loadfile(in, rtrim(name), text);
}

// A line that is no terminator holds an entry of a labelling: its types and
// its code must be ones a stored labelling can hold.
bool legalentry(int front, int end, int code) {
  if (front < 1 || end < 1) return true;
  return lab_utils::labtype(front) && lab_utils::labtype(end) && lab_utils::labcode(code);
}

// Reads a labelling file whole into `file`; `entry` reads front, end and
// code of one line (trailing blanks removed) and returns false when the line
// does not read, which refuses the whole file with a message naming it and
// the line, and `layout`, which says what such a line should hold.
// An entry line (front and end of 1 or more) goes to the current labelling,
// any other line ends it; reading stops after the tenth labelling. Blank
// lines at the end of the file are no labellings.
template <class Entry>
bool readentries(const std::string& filename, uniquepairs::labelfile& file, Entry entry, const std::string& layout) {
  file.labellings.clear();
  std::istringstream in;
  if (!openfile(filename, in)) return false;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(rtrim(line));
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) lines.pop_back();
  std::vector<uniquepairs::labentry> current;
  std::size_t next = 0;
  for (; next < lines.size() && (int)file.labellings.size() < kLabCount; ++next) {
    int front, end, code;
    if (!entry(lines[next], front, end, code) || !legalentry(front, end, code)) {
      errmsg("Cannot read line " + intp((int)next + 1) + " of file " + strq(rtrim(filename)) + ":@/" +
             strp(lines[next]) + "@/" + strp(layout));
      file.labellings.clear();
      return false;
    }
    if (front >= 1 && end >= 1) {
      current.push_back({front, end, code});
    } else {
      file.labellings.push_back(std::move(current));
      current.clear();
    }
  }
  // A last labelling without its terminator still counts.
  if (!current.empty() && (int)file.labellings.size() < kLabCount) file.labellings.push_back(std::move(current));
  if (next < lines.size())
    wrnmsg("File " + strq(rtrim(filename)) + " holds more than " + intp(kLabCount) +
           " labellings: lines " + intp((int)next + 1) + " to " + intp((int)lines.size()) +
           " are not read.");
  return true;
}

}  // namespace

namespace uniquepairs {

void store_labelings(const labelfile& file) {
  LabLabeldata& d = lab_labeldata;
  for (int k = 1; k <= (int)file.labellings.size() && k <= kLabCount; ++k) {
    const std::vector<labentry>& l = file.labellings[k - 1];
    for (int j = 1; j <= (int)l.size(); ++j) {
      d.ias_front(j, k) = l[j - 1].front;
      d.ias_end(j, k) = l[j - 1].end;
      d.ischedulenr(j, k) = l[j - 1].code;
    }
    d.ilabelsize[k] = (int)l.size();
  }
}

// A labelling line holds three integers: in their 5-column fields, or, when
// one is wider than its field, each written whole after a blank (the forms
// the writer makes). A blank line ends a labelling like the written
// terminator; a line with a field missing or anything after the third, with
// a code beyond the samples of a labelling, or an entry whose type is no
// residue type, is not read.
bool parse_labeling_file(const std::string& filename, labelfile& file) {
  return readentries(filename, file, [](const std::string& line, int& front, int& end, int& code) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      front = end = code = 0;
      return true;
    }
    std::vector<int> v;
    if (!textio::readirow(line, 5, 3, v)) return false;
    front = v[0], end = v[1], code = v[2];
    // A code is checked also on a terminator line, which the writer makes
    // with code 0.
    return lab_utils::labcode(code);
  }, "A line of the front type, the end type and the labelling code, whole numbers of 5 columns each, of "
     "types and a code that a labelling holds (or a blank line), is expected.");
}

bool read_labeling_from_disk(const std::string& filename, int* stored) {
  labelfile file;
  if (!parse_labeling_file(filename, file)) return false;
  store_labelings(file);
  plain::line("file opened");
  if (stored) *stored = std::min((int)file.labellings.size(), kLabCount);
  return true;
}

bool str_read_labeling_from_disk(const std::string& filename) {
  labelfile file;
  bool ok = readentries(filename, file, [](const std::string& line, int& front, int& end, int& code) {
    // A number running over the edge of its columns into the next field (a
    // digit on both sides of the edge: the end type is at most 4 digits, the
    // pattern holds no digit) would be read in two parts, each another value.
    auto digit = [&line](std::size_t i) { return i < line.size() && std::isdigit((unsigned char)line[i]); };
    if ((digit(2) && digit(3)) || (digit(7) && digit(8))) return false;
    if (!field(line, 0, 3, front) || !field(line, 3, 5, end)) return false;
    // The pattern of an entry fills its 20 columns: a shorter one is a line
    // cut short.
    if (front >= 1 && end >= 1 && line.size() < 28) return false;
    std::string pattern = line.size() > 8 ? line.substr(8, 20) : std::string();
    pattern.resize(20, ' ');
    code = texttobinary(pattern, 'X');
    plain::Line().i(front).i(end).i(code).s(pattern).put();
    return true;
  }, "A line of the front type in columns 1-3, the end type in columns 4-8 and a pattern of 20 characters in "
     "columns 9-28 (or a line that ends a labelling) is expected.");
  if (!ok) return false;
  store_labelings(file);
  plain::line("file opened");
  return true;
}

}  // namespace uniquepairs

// The option parser has reported a fault: the command is skipped.
void readlabel(Words& par, int& count, int /*len*/) {
  params(par, count, "filename=*=NO rank=@i=-1");
  std::string name = getpar("filename");
  if (haverr()) return;
  if (rtrim(name) == "helpme") {
    plain::line(" reads a file with a labeling with representation of a schedule (I5, I5, I5) ");
    plain::line("schedules separated with 0 0 0");
  }
  chknam(name);
  int stored = 0;
  if (!uniquepairs::read_labeling_from_disk(name, &stored)) return;
  // What the file filled, and what it left: labellings past its last keep
  // what they held.
  int pairs = 0;
  for (int k = 1; k <= stored; ++k) pairs += lab_labeldata.ilabelsize[k];
  std::string said = stored == 0 ? std::string("No labelling read")
                                 : (stored == 1 ? std::string("Labelling 1") : "Labellings 1 to " + intp(stored)) +
                                       " read, " + plural(pairs, "pair");
  if (stored < kLabCount)
    said += "; labelling" + std::string(stored + 1 < kLabCount ? "s " : " ") + intp(stored + 1) +
            (stored + 1 < kLabCount ? " to " + intp(kLabCount) : "") + " kept as " +
            (stored + 1 < kLabCount ? "they were" : "it was");
  putlin(2, said + ".");
}

void writelabel(Words& par, int& count, int /*len*/) {
  params(par, count, "filename=*=NO rank=@i=-1");
  std::string name = getpar("filename");
  int rank = iparam("rank");
  if (haverr()) return;
  chknam(name);
  if (!uniquepairs::write_labeling_to_disk(name, rank)) return;
  // A file of empty labellings reads back as nothing: said, with how one is made.
  const int first = rank >= 1 ? rank : 1, last = rank >= 1 ? rank : kLabCount;
  for (int k = first; k <= last; ++k)
    if (lab_labeldata.ilabelsize[k] != 0) return;
  putlin(2, std::string(first == last ? "The labelling written is empty" : "The labellings written are empty") +
                ": run duomark, or read a labelling file with readlabel.");
}

void readstr(Words& par, int& count, int /*len*/) {
  params(par, count, "file=*=wtgtr.sched");
  std::string name = getpar("file");
  if (haverr()) return;  // the file read would not be the one asked for
  chknam(name);
  uniquepairs::str_read_labeling_from_disk(name);
}
