// Labelling and pattern-string files: the commands readlabel, writelabel and
// readstr and the two readers they use.
#include <filesystem>
#include <fstream>
#include <string>

#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"

namespace {

constexpr int kLabelName = 80;
constexpr int kPatternName = 20;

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

// Fills the stored labellings from the entries of a file: an entry with
// front and end of 1 or more goes to the current labelling, any other line
// ends it; reading stops after the tenth labelling.
struct LabellingFiller {
  int k = 1, j = 1;
  bool done() const { return k > kLabCount; }
  void take(int front, int end, int code) {
    if (front >= 1 && end >= 1) {
      if (j <= kLabEntries) {
        lab_labeldata.ias_front(j, k) = front;
        lab_labeldata.ias_end(j, k) = end;
        lab_labeldata.ischedulenr(j, k) = code;
        lab_labeldata.ilabelsize[k] = j;
      }
      ++j;
    } else {
      ++k;
      j = 1;
    }
  }
};

bool openfile(const std::string& name, std::ifstream& in) {
  putlin(2, "opening file '" + strp(rtrim(name)) + "'");
  std::error_code ec;
  // A directory opens as a stream but reads nothing: refuse it like a
  // missing file instead of reporting an empty labelling as read.
  if (!std::filesystem::is_directory(rtrim(name), ec)) in.open(rtrim(name));
  if (!in.is_open() || !in) {
    errmsg("Input file " + strq(rtrim(name)) + " cannot be opened.");
    return false;
  }
  return true;
}

void badline(int lineno, const std::string& line) {
  errmsg("Cannot read line " + intp(lineno) + ":@/" + strp(line));
}

// Reads a labelling file line by line into the stored labellings; `entry`
// reads front, end and code of one line (trailing blanks removed) and returns
// false when the line does not read, which ends the file with a message.
template <class Entry>
bool readentries(const std::string& filename, Entry entry) {
  std::ifstream in;
  if (!openfile(filename, in)) return false;
  LabellingFiller fill;
  std::string line;
  int lineno = 0;
  while (!fill.done() && std::getline(in, line)) {
    ++lineno;
    line = rtrim(line);
    int front, end, code;
    if (!entry(line, front, end, code)) {
      badline(lineno, line);
      break;
    }
    fill.take(front, end, code);
  }
  plain::line("file opened");
  return true;
}

}  // namespace

namespace uniquepairs {

bool read_labeling_from_disk(const std::string& filename) {
  return readentries(filename, [](const std::string& line, int& front, int& end, int& code) {
    return field(line, 0, 5, front) && field(line, 5, 5, end) && field(line, 10, 5, code);
  });
}

bool str_read_labeling_from_disk(const std::string& filename) {
  return readentries(filename, [](const std::string& line, int& front, int& end, int& code) {
    if (!field(line, 0, 3, front) || !field(line, 3, 5, end)) return false;
    std::string pattern = line.size() > 8 ? line.substr(8, 20) : std::string();
    pattern.resize(20, ' ');
    code = texttobinary(pattern, 'X');
    plain::Line().i(front).i(end).i(code).s(pattern).put();
    return true;
  });
}

}  // namespace uniquepairs

void readlabel(Words& par, int& count, int /*len*/) {
  params(par, count, "filename=*=NO rank=@i=-1");
  std::string name = getpar("filename").substr(0, kLabelName);
  if (haverr()) fatmsg("Error with parameters of reading a labeling file");
  if (rtrim(name) == "helpme") {
    plain::line(" reads a file with a labeling with representation of a schedule (I5, I5, I5) ");
    plain::line("schedules separated with 0 0 0");
  }
  chknam(name);
  uniquepairs::read_labeling_from_disk(name);
}

void writelabel(Words& par, int& count, int /*len*/) {
  params(par, count, "filename=*=NO rank=@i=-1");
  std::string name = getpar("filename").substr(0, kLabelName);
  int rank = iparam("rank");
  if (haverr()) fatmsg("Check params again");
  chknam(name);
  uniquepairs::write_labeling_to_disk(name, rank);
}

void readstr(Words& par, int& count, int /*len*/) {
  params(par, count, "file=*=wtgtr.sched");
  std::string name = getpar("file").substr(0, kPatternName);
  chknam(name);
  uniquepairs::str_read_labeling_from_disk(name);
}
