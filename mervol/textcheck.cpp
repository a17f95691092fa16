// The text check of the data files and the message of a line that does not
// read.
#include "mervol/textcheck.h"

#include <algorithm>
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
  std::string fault;  // what was wrong with the line about to be refused
  int firstline = 0;  // the first line that holds data
  std::string looks;  // what the file looks like when of another kind
};
std::vector<Current>& reading() {
  static std::vector<Current> r;
  return r;
}
}  // namespace

Reading::Reading(const std::string& file) { reading().push_back({textutil::rtrim(file), false, "", 0, ""}); }

Reading::~Reading() { reading().pop_back(); }

std::string where() { return reading().empty() ? std::string() : " of file " + strq(reading().back().name); }

void badfield(const std::string& name, const std::string& place, const std::string& held,
              const std::string& expected) {
  if (reading().empty()) return;
  std::string what = name + " (" + place + ")";
  std::string h = shown(held);
  if (h.size() > 60) h = h.substr(0, 56) + " ...";
  if (textutil::trim(held).empty())
    what += " is " + std::string(held.empty() ? "missing" : "blank");
  else
    what += " is \"" + h + "\"";
  reading().back().fault = what + ": " + expected + " is expected.";
}

void lookslike(int firstline, const std::string& sentence) {
  if (reading().empty()) return;
  reading().back().firstline = firstline;
  reading().back().looks = sentence;
}

std::string looks(int lnum) {
  if (reading().empty()) return "";
  Current& c = reading().back();
  if (c.looks.empty() || (lnum != 0 && c.firstline != -1 && lnum != c.firstline)) return "";
  std::string s = c.looks;
  c.looks.clear();
  return s;
}

void fault(const std::string& sentence) {
  if (!reading().empty()) reading().back().fault = sentence;
}

void nofault() {
  if (!reading().empty()) reading().back().fault.clear();
}

namespace {
// The fault of the line, as a further line of the message, once.
// The fault noted for the line, once, its first word with a capital.
std::string take_fault() {
  if (reading().empty() || reading().back().fault.empty()) return "";
  std::string f = reading().back().fault;
  reading().back().fault.clear();
  if (f[0] >= 'a' && f[0] <= 'z') f[0] = char(f[0] - 'a' + 'A');
  return f;
}

std::string fault_line() {
  const std::string f = take_fault();
  return f.empty() ? f : "@/" + strp(f);
}
}  // namespace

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
  const std::string fault = fault_line(), like = looks(lines);
  errmsg(text + where() + (fault.empty() ? "." : ":" + fault) + (like.empty() ? "" : "@/" + strp(like)));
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
  const std::string fault = take_fault(), like = looks(lnum);
  std::string s = shown(line);
  // A message holds 400 characters: a long line is cut so that the fault
  // and what the file looks like after it are shown whole.
  if (!fault.empty() || !like.empty()) {
    const size_t used = 40 + (reading().empty() ? 0 : reading().back().name.size()) + fault.size() + like.size();
    const size_t room = used < 380 ? 380 - used : 0;
    if (s.size() > room) s = s.substr(0, room > 40 ? room - 4 : 36) + " ...";
  }
  errmsg(text + ":@/" + strp(s) + (fault.empty() ? "" : "@/" + strp(fault)) + (like.empty() ? "" : "@/" + strp(like)));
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

namespace {
const std::string kBom = "\xEF\xBB\xBF";

// Drops the last line when it holds nothing but Ctrl-Z (and a line end).
void dropeofmark(std::string& text) {
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end > 0 && text[end - 1] == '\r') --end;
  if (end == 0 || text[end - 1] != '\x1a') return;
  --end;
  if (end == 0 || text[end - 1] == '\n') text.resize(end);
}

void unreadable(const std::string& file) {
  errmsg("Input file " + strq(textutil::rtrim(file)) + " cannot be read.");
}
}  // namespace

namespace {
// A byte no line of text may hold (Ctrl-Z may end a file).
bool foreign(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return (c < 32 && c != '\t' && c != '\r' && c != '\n' && c != 0x1a) || c == 127;
}
}  // namespace

bool readwhole(std::istream& in, const std::string& file, std::string& text) {
  text.clear();
  // A file of known length is read into room made once (up to 256 MB).
  const std::streampos here = in.tellg();
  if (here != std::streampos(-1)) {
    if (in.seekg(0, std::ios::end)) {
      const std::streampos end = in.tellg();
      if (end != std::streampos(-1) && end > here)
        text.reserve(size_t(std::min<std::streamoff>(end - here, std::streamoff(1) << 28)) + 1);
    }
    in.clear();
    in.seekg(here);
  }
  // Read in blocks and stop at the block holding a byte the text check
  // refuses: a device of endless zero bytes is refused, not read for ever.
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    const std::streamsize got = in.gcount();
    text.append(block, size_t(got));
    if (std::any_of(block, block + got, foreign)) break;
  }
  if (in.bad()) {
    unreadable(file);
    return false;
  }
  if (text.compare(0, kBom.size(), kBom) == 0) text.erase(0, kBom.size());
  dropeofmark(text);
  return true;
}

bool checktext(const std::string& text, const std::string& file, bool empty_ok) {
  bool filled = false;
  int lnum = 0;
  for (size_t a = 0; a < text.size();) {
    size_t b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    const std::string line = text.substr(a, b - a);
    a = b + 1;
    ++lnum;
    if (controlchar(line) > 0) {
      Reading reading(file);
      cannotread(lnum, line);
      return false;
    }
    filled = filled || line.find_first_not_of(" \t\r") != std::string::npos;
  }
  if (!filled && !empty_ok) {
    errmsg("Input file " + strq(textutil::rtrim(file)) + " is empty.");
    return false;
  }
  return true;
}

bool loadfile(std::istream& in, const std::string& file, std::istringstream& text, bool empty_ok) {
  std::string all;
  if (!readwhole(in, file, all) || !checktext(all, file, empty_ok)) return false;
  text.str(std::move(all));
  text.clear();
  return true;
}

bool checkfile(std::istream& in, const std::string& file, bool empty_ok) {
  bool text = false;
  int lnum = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lnum;
    if (lnum == 1 && line.compare(0, kBom.size(), kBom) == 0) line.erase(0, kBom.size());
    if (controlchar(line) > 0) {
      Reading reading(file);
      cannotread(lnum, line);
      return false;
    }
    text = text || line.find_first_not_of(" \t\r") != std::string::npos;
  }
  if (in.bad()) {
    unreadable(file);
    return false;
  }
  if (!text && !empty_ok) {
    errmsg("Input file " + strq(textutil::rtrim(file)) + " is empty.");
    return false;
  }
  // An input that cannot be put back (a pipe) would read as empty.
  in.clear();
  in.seekg(0);
  char bom[3] = {};
  if (in.good() && in.read(bom, 3) && std::string(bom, 3) == kBom) return true;
  in.clear();
  in.seekg(0);
  if (!in.good()) {
    errmsg("Input file " + strq(textutil::rtrim(file)) + " cannot be read twice: read it from a file.");
    return false;
  }
  return true;
}

}  // namespace textcheck
