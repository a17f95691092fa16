// Recognition of file layouts that the read command does not take: Sparky
// peak lists, NMRPipe tables, NMR-STAR version 3 files and FASTA sequences,
// and NMR-STAR 2.1 shift lists given to another kind than bmrb.
#include "files/foreign.h"

#include <cctype>
#include <vector>

#include "files/textio.h"
#include "mervol/messages.h"

namespace foreign {
namespace {

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t b = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > b) w.emplace_back(line.substr(b, i - b));
  }
  return w;
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool number(const std::string& w) {
  double x;
  return textio::readreal(w, x);
}

// A Sparky assignment label: names joined by "-" ("G12HA-N", "?-?"), at
// least one letter or "?" in it, not a number.
bool sparky_label(const std::string& w) {
  size_t dash = w.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 >= w.size() || number(w)) return false;
  for (char c : w)
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '?') return true;
  return false;
}

// A Sparky peak line: a label, then at least two numbers (the shifts, then
// the height or volume; the lines written here end in "ga NPn").
bool sparky_line(const std::vector<std::string>& w) {
  return w.size() >= 3 && sparky_label(w[0]) && number(w[1]) && number(w[2]);
}

Layout pipe_table(const std::vector<std::string>& vars) {
  for (const auto& v : vars)
    if (v == "SHIFT" || v == "CS")
      return {"an NMRPipe shift table", "", "no reader takes NMRPipe tables; write its shifts as an XEASY proton list"};
  for (const auto& v : vars)
    if (v == "X_PPM" || v == "X_AXIS")
      return {"an NMRPipe peak table", "", "no reader takes NMRPipe tables; write its peaks as an XEASY peak list"};
  return {"an NMRPipe table", "", "no reader takes NMRPipe tables"};
}

}  // namespace

Layout recognise(std::string_view text) {
  bool first = true, pipe_vars = false, pipe_format = false, star2 = false, star3 = false;
  Layout pipe;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(b, e - b);
    b = e + 1;
    // Most lines are judged by their first character alone: the whole file
    // is scanned, and a large coordinate file should not cost a second read.
    const size_t c = line.find_first_not_of(" \t\r\f\v");
    if (c == std::string_view::npos) continue;
    const char lead = line[c];
    if (!first && lead != 'V' && lead != 'F' && lead != '_') continue;
    auto w = words(line);
    if (first) {
      first = false;
      if (lead == '>') return {"a FASTA file", "", "the sequence file holds three-letter residue names, one a line"};
      // The header names the assignment column when the list shows it, and
      // starts with the first shift column when it does not.
      const bool header = w.size() >= 2 && ((w[0] == "Assignment" && w[1] == "w1") || (w[0] == "w1" && w[1] == "w2"));
      if (header || sparky_line(w))
        return {"a Sparky peak list", "", "save it as an XEASY or NMRView peak list to read it"};
    }
    if (w[0] == "VARS") pipe_vars = true, pipe = pipe_table(w);
    if (w[0] == "FORMAT" && pipe_vars) pipe_format = true;
    if (lead == '_') {
      // The version may stand in quotes ('3.2.1.15').
      std::string version = w.size() > 1 ? w[1] : "";
      version.erase(0, version.find_first_not_of("'\""));
      if (starts(w[0], "_Atom_chem_shift.") || (starts(w[0], "_Entry.NMR_STAR_version") && starts(version, "3")))
        star3 = true;
      if (w[0] == "_Chem_shift_value" || w[0] == "_Atom_shift_assign_ID") star2 = true;
    }
  }
  if (pipe_vars && pipe_format) return pipe;
  if (star3 && !star2)
    return {"an NMR-STAR version 3 file", "", "read bmrb takes NMR-STAR version 2.1 shift lists"};
  if (star2) return {"an NMR-STAR shift list", "bmrb", "read it with read bmrb"};
  return {};
}

bool admit(std::string_view text, const std::string& file, const std::string& action) {
  Layout l = recognise(text);
  if (l.what.empty()) return true;
  if ((" " + l.taken_by + " ").find(" " + action + " ") != std::string::npos) return true;
  const std::string said = strq(file) + " is " + l.what + ", which read " + action + " does not take;@/" + l.instead + ".";
  // A version 3 shift list given to read bmrb is a list of the right kind in
  // a version the reader does not know: nothing is read and nothing is lost.
  if (action == "bmrb" && l.what == "an NMR-STAR version 3 file") {
    wrnmsg(said.substr(0, said.size() - 1) + ", nothing is read.");
    return false;
  }
  errmsg(said);
  return false;
}

namespace {

bool integer(const std::string& w) {
  int v;
  return textio::readint(w, v);
}

// A name: a word with a letter in it that is no number.
bool name(const std::string& w) {
  if (number(w)) return false;
  for (char c : w)
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return false;
}

// A residue name of a sequence file: up to five letters, digits and
// charge marks, a letter among them.
bool residue(const std::string& w) {
  if (w.size() > 5 || !name(w)) return false;
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
  return true;
}

// The kind of a data line of the program's own restraint, shift and
// sequence files by the types of its fields; {} when none is plain.
Layout datakind(const std::vector<std::string>& w) {
  const size_t n = w.size();
  auto at = [&](size_t i, bool (*is)(const std::string&)) { return i < n && is(w[i]); };
  const bool atoms = at(0, integer) && at(1, name) && at(2, name);
  if (n == 10 && atoms && at(3, integer) && at(4, name) && at(5, name) && at(6, number) && at(7, number) &&
      at(8, number) && at(9, integer))
    return {"an RDC restraint file", "rdc", ""};
  if (n >= 7 && atoms && at(3, integer) && at(4, name) && at(5, name) && at(6, number))
    return {"a distance restraint file", "upl", ""};
  if (n == 7 && atoms && at(3, number) && at(4, number) && at(5, number) && at(6, integer))
    return {"a PCS restraint file", "pcs", ""};
  if (n >= 5 && at(0, integer) && at(1, number) && at(2, number) && at(3, name) && at(4, integer))
    return {"an XEASY shift list", "prot", ""};
  if (n >= 5 && atoms && at(3, number) && at(4, number)) return {"an angle restraint file", "aco", ""};
  if (n <= 2 && at(0, residue) && (n == 1 || at(1, integer))) return {"a sequence file", "seq", ""};
  return {};
}

// Read actions that take the same files, or files whose lines look alike
// (a coupling restraint and an upper limit both name two atoms and a value).
bool same_kind(const std::string& a, const std::string& b) {
  auto group = [](const std::string& k) {
    if (k == "lol" || k == "cco") return std::string("upl");
    if (k == "xpk") return std::string("peaks");
    if (k == "cor") return std::string("pdb");
    return k;
  };
  return group(a) == group(b);
}

}  // namespace

std::string lookslike(std::string_view text, const std::string& action, int& firstline, bool* marked) {
  firstline = 0;
  if (marked) *marked = false;
  Layout kind;
  // A kind told by its keywords rather than by the types of its fields.
  bool bymarks = false;
  int data = 0;
  size_t b = 0;
  // The first lines decide; a file of another kind shows it at once.
  for (int lnum = 1; b < text.size() && lnum <= 40 && (firstline == 0 || kind.what.empty()); ++lnum) {
    size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    const std::string_view line = text.substr(b, e - b);
    b = e + 1;
    const auto w = words(line);
    if (w.empty()) continue;
    if (starts(w[0], "#")) {
      if (kind.what.empty() && starts(line.substr(line.find('#')), "# Number of dimensions")) {
        kind = {"an XEASY peak list", "peaks", ""};
        bymarks = true;
      }
      continue;
    }
    if (firstline == 0) firstline = lnum;
    if (!kind.what.empty() || starts(w[0], "!")) continue;
    std::string head = w[0];
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool first = data == 0;
    ++data;
    bymarks = true;
    if (head == "atom" || head == "hetatm" || head == "model" || head == "header" || head == "remark" ||
        head == "compnd")
      kind = {"a PDB coordinate file", "pdb", ""};
    else if (head == "assign" || head == "assi" || starts(head, "assi("))
      kind = {"an XPLOR restraint table", "xplor", ""};
    else if (first && head == "label")
      kind = {"an NMRView peak list", "xpk", ""};
    else if (first && (head == "atomtypes" || head == "residue"))
      kind = {"a residue library", "lib", ""};
    else if (data <= 3) {
      // The lines of a tensor or a metal before the couplings say little.
      kind = datakind(w);
      bymarks = false;
    } else
      break;
  }
  // The sequence reader names the records of a PDB file itself.
  if (kind.what.empty() || same_kind(kind.taken_by, action) || (action == "seq" && kind.taken_by == "pdb")) return "";
  if (marked) *marked = bymarks;
  return "The file looks like " + kind.what + " (read " + kind.taken_by + ").";
}

}  // namespace foreign
