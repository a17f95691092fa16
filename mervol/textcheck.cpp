// The text check of the data files and the message of a line that does not
// read.
#include "mervol/textcheck.h"

#include "mervol/messages.h"
#include "mervol/textutil.h"

namespace textcheck {

namespace {
const std::string* g_file = nullptr;  // the file of the innermost Reading
std::string g_name;
}  // namespace

Reading::Reading(const std::string& file) : had_(g_file != nullptr) {
  if (had_) previous_ = g_name;
  g_name = textutil::rtrim(file);
  g_file = &g_name;
}

Reading::~Reading() {
  if (had_) g_name = previous_;
  else g_file = nullptr;
}

std::string where() { return g_file ? " of file " + strq(*g_file) : std::string(); }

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
