// List automata of transfer patterns and the parser of pattern libraries.
#include "labelling/transferlib.h"

#include <fstream>

#include "files/textio.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "mervol/messages.h"
#include "mervol/textcheck.h"

namespace listautomatclass {

void initautomat(automat& a) { a = automat(); }

// While a pattern is built, state is the next free node; in updatestate it is the last matched
// one. A walk must therefore set it with setstate before matching.
void peakmuster(automat& a, int type, const dims& d) {
  // The parser refuses a pattern of more nodes; a full automaton keeps its nodes.
  if (a.state < 1 || a.state > a.capacity) return;
  a.types[a.state] = type;
  a.vectors[a.state] = d;
  a.depth += 1;
  a.state += 1;
}

void automataddnode(automat& a, int type) {
  dims d{};
  d[0] = -1;
  peakmuster(a, type, d);
}

void setstate(int s, automat& a) { a.state = s; }
int getstate(const automat& a) { return a.state; }
int getpatterndepth(const automat& a) { return a.depth; }

// Tests the node after the current state. A match moves on to it and hands out its dimensions; a
// mismatch sets state to 0, so a walk that wants to try another branch has to restore the state
// itself.
void updatestate(dims& found, int type, automat& a) {
  if (a.state > a.depth) plain::line("Muster ist länger als die Mustertiefe");
  int next = a.state + 1;
  // Nodes behind the pattern's end have type 0, and the same value stands in for a node outside
  // the array.
  int t = next >= 1 && next <= a.capacity ? a.types[next] : 0;
  if (t != type && t != a.wildcard) {
    a.state = 0;
    found.fill(0);
    return;
  }
  found = a.vectors[next];
  a.state = next;
}

void printmatrix(const automat& a) {
  for (int n = 1; n <= 10; ++n) {
    plain::Line l;
    l.i(a.types[n]);
    for (int v : a.vectors[n]) l.i(v);
    l.put();
  }
}

}  // namespace listautomatclass

namespace parserclass {

namespace {

using listautomatclass::automat;
using listautomatclass::dims;
constexpr int kLineWidth = 80;
constexpr int kNameWidth = 10;

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// substr throws when the start lies beyond the end, which happens at the last node: in "N.1" the
// dot is at 1 and the next node would start at 4, but the length is 3.
std::string tail(const std::string& s, size_t from) { return from < s.size() ? s.substr(from) : ""; }

void vector_line(const dims& v, const dims& digits) {
  plain::Line l;
  l.s("parser:");
  for (int x : v) l.i(x);
  l.s("#");
  for (int x : digits) l.i(x);
  l.put();
}

// Consumes one path from left to right, adding a node to the automaton for each name, dot and
// digit. The first error is reported with file and line and ends the parse.
struct LineParser {
  const parser& p;
  int lnum;
  bool bad(const std::string& what) {
    errmsg("Pattern library " + strq(p.file) + ", line " + intp(lnum) + ": " + what);
    return false;
  }
  // Rewrites the path at a cross-peak group "{d1,d2,...}" that follows the
  // "." at position dot; the group's digits become the working vector.
  bool group(std::string& path, size_t dot, dims& work) {
    plain::line("Crosspeak detected");
    size_t close = path.find('}', dot);
    if (close == std::string::npos) return bad("cross-peak group without \"}\".");
    std::string list = path.substr(dot + 2, close - dot - 2);
    dims digits{};
    int n = 0;
    for (size_t i = 0; i < list.size(); i += 2) {
      bool digit = list[i] >= '0' && list[i] <= '9';
      bool sep = i + 1 == list.size() || list[i + 1] == ',';
      // The loop steps over digit and comma together, so the last condition catches a trailing
      // comma: "1," has a digit and a separator but nothing after them.
      if (!digit || !sep || (i + 1 < list.size() && i + 2 == list.size()))
        return bad("cross-peak group " + strq("{" + list + "}") + " is not a list of digits.");
      if (n == listautomatclass::kDims) return bad("cross-peak group of more than 20 digits.");
      digits[n++] = list[i] - '0';
    }
    if (n == 0) return bad("empty cross-peak group.");
    // "N.{1,2} C.0" becomes "N.1 C.0", so run reads the node again as an ordinary one while the
    // full group waits in work.
    path = path.substr(0, dot + 1) + char('0' + digits[0]) + tail(path, close + 1);
    plain::line(textio::rtrim(path));
    vector_line(work, digits);
    work = digits;
    vector_line(work, digits);
    return true;
  }
  bool run(std::string path, automat& a) {
    // Lives across the nodes of a line, and run replaces only entry 1. After a group {1,2}, a
    // later node with digit 3 is stored with 3 and 2.
    dims work{};
    while (!blank(path)) {
      size_t dot = path.find('.');
      if (dot == std::string::npos)
        return bad("node " + strq(textio::rtrim(path)) + " without \".\".");
      char c = dot + 1 < path.size() ? path[dot + 1] : ' ';
      if (c == '{') {
        if (!group(path, dot, work)) return false;
        continue;
      }
      std::string name = path.substr(0, dot);
      if (c < '0' || c > '9')
        return bad("node " + strq(textio::rtrim(name)) + " has no digit after \".\".");
      // Must come before the node is added, because peakmuster drops a surplus node without a
      // message.
      if (a.depth == a.capacity) return bad("more than 50 nodes.");
      work[0] = c - '0';
      path = tail(path, dot + 3);
      int type = lab_utils::atomnameconverttonumber(name);
      // A name with a negative number becomes the wildcard, which updatestate accepts for every
      // atom type.
      if (type < 0) type = a.wildcard;
      // Digit 0 marks a passing atom, stored with -1 instead of the working vector.
      if (work[0] < 1) listautomatclass::automataddnode(a, type);
      else listautomatclass::peakmuster(a, type, work);
    }
    return true;
  }
};

}  // namespace

// The default automaton takes slot 0, so the first pattern of the file gets slot 1.
void initparser(const std::string& file, const automat& def, parser& p) {
  plain::line(file);
  p = parser();
  p.file = file;
  p.slots.push_back(def);
}

// Slots, names and lines grow together, one entry per pattern. On a malformed line the patterns
// read before it stay in p.
bool parsefile(parser& p) {
  std::ifstream file;
  if (!textio::openread(file, p.file)) {
    errmsg("Pattern library " + strq(p.file) + " cannot be opened.");
    return false;
  }
  std::istringstream in;
  if (!textcheck::loadfile(file, p.file, in)) return false;
  std::string line;
  for (int lnum = 1;; ++lnum) {
    automat a;
    listautomatclass::initautomat(a);
    // Raised before the read, so it also counts blank lines and the final failed read: a file of 3
    // lines ends with 4.
    p.count += 1;
    if (!textio::getline(in, line, kLineWidth)) break;
    textio::uncomment(line);
    if (blank(line)) continue;
    size_t colon = line.find(':');
    std::string name = colon == std::string::npos ? "" : line.substr(0, colon);
    std::string path = colon == std::string::npos ? line : tail(line, colon + 1);
    LineParser lp{p, lnum};
    if (!lp.run(path, a)) return false;
    p.slots.push_back(a);
    p.names.push_back(lab_utils::pad(name, kNameWidth));
    p.lines.push_back(lnum);
  }
  return true;
}

// Returns a copy, so a walk can change its state without touching the library; an invalid slot
// gives an automaton of depth 0.
automat getautomat(int slot, const parser& p) {
  if (slot < 0 || slot >= int(p.slots.size())) return automat();
  return p.slots[slot];
}

int npatterns(const parser& p) { return int(p.names.size()); }

}  // namespace parserclass

void testparser(Words&, int&, int) {
  listautomatclass::automat def;
  listautomatclass::initautomat(def);
  parserclass::parser p;
  parserclass::initparser("bugpat.lib", def, p);
  parserclass::parsefile(p);
}
