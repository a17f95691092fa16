// The text check of the data files and the message of a line that does not
// read.
#include "mervol/textcheck.h"

#include <vector>

#include "mervol/messages.h"
#include "mervol/textutil.h"

namespace textcheck {

namespace {
// The files being read, the innermost last: the name, the lines read and
// whether a message has named a line.
struct Current {
  std::string name;
  bool named = false;
};
std::vector<Current>& reading() {
  static std::vector<Current> r;
  return r;
}
}  // namespace

Reading::Reading(const std::string& file) { reading().push_back({textutil::rtrim(file)}); }

Reading::~Reading() { reading().pop_back(); }

std::string where() { return reading().empty() ? std::string() : " of file " + strq(reading().back().name); }

void told() {
  if (!reading().empty()) reading().back().named = true;
}

void refused(std::istream& in) {
  if (reading().empty() || reading().back().named) return;
  // The line the reader stopped in: the last one it took from the stream.
  in.clear();
  const std::streamoff end = in.tellg();
  if (end <= 0) return;
  in.seekg(0);
  int lines = 0;
  char c = '\n';
  for (std::streamoff i = 0; i < end && in.get(c); ++i) lines += c == '\n';
  if (c != '\n') ++lines;
  std::string text = "Cannot read line " + intp(lines);
  errmsg(text + where() + ".");
}

std::string shown(const std::string& line) {
  std::string out;
  for (char ch : textutil::rtrim(line)) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\t' || (c >= 32 && c != 127)) {
      out += ch;
    } else {
      out += '^';
      out += c == 127 ? '?' : char(c + 64);
    }
  }
  return out;
}

void cannotread(int lnum, const std::string& line) {
  std::string text = "Cannot read line " + intp(lnum);
  text += where();
  errmsg(text + ":@/" + strp(shown(line)));
  if (!reading().empty()) reading().back().named = true;
}

size_t controlchar(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t' || (c >= 32 && c != 127)) continue;
    if (c == '\r' && i + 1 == line.size()) continue;
    return i + 1;
  }
  return 0;
}

bool checkfile(std::istream& in, const std::string& file, bool empty_ok) {
  bool text = false;
  int lnum = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lnum;
    if (controlchar(line) > 0) {
      Reading reading(file);
      cannotread(lnum, line);
      return false;
    }
    text = text || line.find_first_not_of(" \t\r") != std::string::npos;
  }
  if (in.bad()) {
    errmsg("Input file " + strq(textutil::rtrim(file)) + " cannot be read.");
    return false;
  }
  if (!text && !empty_ok) {
    errmsg("Input file " + strq(textutil::rtrim(file)) + " is empty.");
    return false;
  }
  in.clear();
  in.seekg(0);
  return true;
}

}  // namespace textcheck
