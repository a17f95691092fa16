// The spectrum parameter file: the table of 34 spectrum types, the block
// reader and the F7.3 field.
#include "assign/specparam.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "assign/control.h"
#include "assign/freeline.h"
#include "assign/readfiles.h"
#include "files/textio.h"
#include "mervol/textcheck.h"

namespace varreader_class {

namespace {

constexpr int kLineLen = 80;
constexpr int kNameLen = 9;

struct SpecType {
  const char* name;
  int dim;
};
constexpr SpecType kTypes[34] = {
    {"COSY", 2},      {"NOESY", 2},     {"HN_CO_CA", 3},  {"HN_CA_CO", 3},  {"HNHA", 3},
    {"CRELTOCSY", 2}, {"HNCA", 3},      {"CBCANH", 3},    {"CBCACONH", 3},  {"HBHACONH", 3},
    {"HNCO", 3},      {"HCACO", 3},     {"HCA_CO_N", 3},  {"TOCSY", 2},     {"D2OTOCSY", 2},
    {"D2ONOESY", 2},  {"N15TOCSY", 3},  {"N15NOESY", 3},  {"HNHB", 3},      {"CCNOESY", 4},
    {"CNNOESY", 4},   {"NNNOESY", 4},   {"C13NOESY", 3},  {"C13NOED2O", 3}, {"HCCH24", 3},
    {"HCCH7", 3},     {"CCH", 3},       {"C_CO_NH", 3},   {"HC_CO_NH", 3},  {"D2OCOSY", 2},
    {"C13H1", 2},     {"N15H1", 2},     {"RELTOCSY", 2},  {"RELNOESY", 2},
};

// A line without its trailing blanks and tabs.
std::string stripped(const std::string& s) {
  size_t e = s.find_last_not_of(" \t");
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace

int get_dim(const std::string& name) {
  const std::string n = textio::rtrim(name);
  for (const SpecType& t : kTypes)
    if (n == t.name) return t.dim;
  return 0;
}

void init_varreader(varreader& v, const std::string& name, int n) {
  v.name = textio::cut(name, kNameLen);
  v.values.release();
  v.values.alloc(std::max(n, 0));
  v.values.fill(std::numeric_limits<float>::quiet_NaN());
}

bool read_f73(const std::string& line, int col, float& value) {
  const size_t from = size_t(std::max(col - 1, 0));
  size_t to = std::min(from + 7, line.size());
  // A number that runs over the last of the 7 columns is read whole, to the
  // end of its word: its first 7 characters would be another value.
  if (to > from && to < line.size() && line[to - 1] != ' ' && line[to - 1] != '\t')
    while (to < line.size() && line[to] != ' ' && line[to] != '\t') ++to;
  std::string field = from < line.size() ? line.substr(from, to - from) : std::string();
  for (char& c : field)
    if (c == '\t') c = ' ';
  double v;
  if (!textio::readfixreal(field, 3, v)) return false;
  value = static_cast<float>(v);
  return std::isfinite(value);
}

void read_var(std::istream& in, varreader& v, const std::string& name, int n) {
  init_varreader(v, name, n);
  const int len = int(name.size());
  freeline::Line().i(len).s("|").s(name).put();
  std::string line;
  // The dimension lines hold a label and a digit that nothing uses.
  for (int d = 1; d <= n; ++d) textio::getline(in, line, kLineLen);
  // A value line is a label of len + 9 characters, one blank column and the
  // value; a missing or unreadable line leaves its value unset.
  // A value whose columns begin inside a word (the word of a longer label,
  // or a number that starts in the skipped column) would read a part of it as
  // the value: the file is refused, naming the line.
  for (int d = 1; d <= n; ++d) {
    if (!textio::getline(in, line, kLineLen)) continue;
    const size_t at = size_t(len + 10);
    if (at < line.size() && line[at - 1] != ' ' && line[at] != ' ') {
      textcheck::refused(in);
      error_class::fail();
    }
    float x;
    if (read_f73(line, len + 11, x)) v.values(d) = x;
  }
}

void read_stream(std::istream& in, std::vector<varreader>& vars, const std::vector<std::string>& names) {
  std::string line;
  while (textio::getline(in, line, kLineLen)) {
    const std::string l = stripped(line);
    // Spectra of one name share the block: it is read once and copied, so
    // that the second does not take the lines after the block as its own.
    int first = -1;
    for (size_t i = 0; i < names.size() && i < vars.size(); ++i) {
      const std::string n = textio::rtrim(names[i]);
      // A blank name (a list name of 6 characters or fewer) names no block.
      if (n.empty() || l != n) continue;
      if (first < 0) {
        read_var(in, vars[i], n, get_dim(names[i]));
        first = int(i);
      } else {
        vars[i] = vars[size_t(first)];
      }
    }
  }
}

void read_file(std::vector<varreader>& vars, const std::vector<std::string>& names) {
  // The file is read once, whole (a named pipe reads like a file). A line
  // with a control byte refuses the file, naming it and the line; an empty
  // file, like a missing one, leaves the standard values.
  std::istringstream in;
  const int loaded = readfiles_class::loadtext("param.txt", in, true);
  if (loaded > 0) {
    freeline::line("No var file -> use standard values");
    return;
  }
  if (loaded < 0) error_class::fail();
  textcheck::Reading reading("param.txt");
  // The records are filled apart and put in place once the file is read.
  std::vector<varreader> read = vars;
  read_stream(in, read, names);
  vars = std::move(read);
}

}  // namespace varreader_class
