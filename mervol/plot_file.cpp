// The plot-file reader: comments, words with quotes, data blocks that fill
// the data table and autoscale the user window, command lines run as plot
// commands, and the document it opens itself when none is open.
#include "mervol/plot_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>

#include "mervol/dynarray.h"
#include "mervol/expr_util.h"
#include "mervol/grafdata.h"
#include "mervol/messages.h"
#include "mervol/plot_cmd.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_scale.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"

namespace {


// One run of the open plot file.
struct GrfRun {
  std::string name;
  int line = 0;
  bool newblock = true;  // the next data line starts a block
  bool open_block = false;  // a block is read and not yet completed
  int c = 0;             // words per line of the block
  bool first_command = true;
  bool own_document = false;
};

std::string where(const GrfRun& r) {
  return " in line " + intp(r.line) + " of plot file " + strq(r.name) + ".";
}

// Fits the table to its rows and the user window to the data.
void complete_block(GrfRun& r) {
  if (!r.open_block) return;
  r.open_block = false;
  GrafData& g = grafdata;
  const int cols = std::max(r.c, 2);
  ralo2(g.ydat, g.ndat, cols, 0, 0);
  g.ncrv = std::max(r.c - 1, 1);
  if (g.ndat <= 0) return;  // no rows: the windows stay as they are
  const int ld = g.ydat.extent(1);
  if (g.autox) autos(&gdat(1, 0), ld, g.ndat, 1, g.xu0, g.xu1, false);
  if (g.autoy) autos(&gdat(1, 1), ld, g.ndat, g.ncrv, g.yu0, g.yu1, false);
}

// A data line; false after an error.
bool data_line(GrfRun& r, const Words& words, int count) {
  GrafData& g = grafdata;
  if (r.newblock) {
    r.newblock = false;
    r.open_block = true;
    g.ndat = 0;
    r.c = count;
    g.ncrv = count;
  }
  if (count != r.c) {
    errmsg("Different number of columns" + where(r));
    return false;
  }
  ++g.ndat;
  ralo2(g.ydat, g.ndat, std::max(r.c, 2), g.ndat, 0);
  for (int k = 0; k < count; ++k) {
    double v;
    if (!grfnumber(words[k], v)) {
      --g.ndat;
      errmsg("Illegal number " + strq(words[k]) + where(r));
      return false;
    }
    if (r.c == 1) {
      gdat(g.ndat, 0) = g.ndat;
      gdat(g.ndat, 1) = v;
    } else {
      gdat(g.ndat, k) = v;
    }
  }
  g.list = true;
  return true;
}

// The name of the document a plot file opens for itself: its last ".grf"
// replaced by ".ps", or ".ps" appended.
std::string own_document_name(const std::string& file) {
  const size_t p = file.rfind(".grf");
  return (p == std::string::npos ? file : file.substr(0, p)) + ".ps";
}

// A command line; false after an error.
bool command_line(GrfRun& r, Words& words, int& count, int len) {
  const std::string first = textutil::rtrim(words[0]);
  if (r.first_command && grafdata.closed && first != "ps" && first != "postscript" &&
      first != "mif") {
    gopen(own_document_name(r.name), "ps", "portrait");
    r.own_document = true;
  }
  r.first_command = false;
  complete_block(r);
  if (first == "file") {
    errmsg("Illegal nested plot file" + where(r));
    return false;
  }
  cmdplo(words, count, len);
  if (haverr()) {
    errmsg("Command refused" + where(r));
    return false;
  }
  r.newblock = true;
  return true;
}

// The plot file whose lines are being run, for the nesting check.
const GrfRun* reading = nullptr;

}  // namespace

bool nested_plot_file() {
  if (!reading) return false;
  errmsg("Illegal nested plot file" + where(*reading));
  return true;
}

bool grfwords(const std::string& line, Words& words, int& count, int maxn) {
  count = 0;
  std::string word;
  bool in_word = false, quoted = false;
  auto finish = [&]() {
    if (in_word && !word.empty()) {
      if (count >= maxn) return false;
      if (static_cast<int>(words.size()) <= count) words.resize(count + 1);
      words[count++] = word;
    }
    word.clear();
    in_word = false;
    return true;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      in_word = true;
      if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        if (line[i + 1] == '"') word += '"';
        ++i;
      }
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (static_cast<unsigned char>(c) <= 32 && !quoted) {
      if (!finish()) return false;
    } else {
      word += c;
      in_word = true;
    }
  }
  return finish();
}

bool grfnumber(const std::string& word, double& value) { return exprutil::wordreal(word, value); }

namespace {

// The next line of the file, whole, without its comment, split into words;
// false at the end of the file or after an error. A line is never cut to the
// length of the layout: a number at the cut would read as another value.
bool next_words(std::istream& in, GrfRun& r, Words& words, int& count) {
  std::string line;
  if (!std::getline(in, line)) return false;
  ++r.line;
  const size_t hash = line.find('#');
  if (hash != std::string::npos) line.resize(hash);
  if (grfwords(line, words, count, kMaxWords)) return true;
  errmsg("More than " + intp(kMaxWords) + " words" + where(r));
  return false;
}

bool is_data(const Words& words) { return std::string("0123456789.+-").find(words[0][0]) != std::string::npos; }

// The form of every line, checked before any line is run, so that a file
// refused for its form changes nothing: the run's own message and false at
// the first line the run would refuse.
bool check_form(std::istream& in, const std::string& name, Words& words) {
  if (!textcheck::checkfile(in, name)) return false;
  GrfRun r;
  r.name = name;
  int count = 0;
  while (next_words(in, r, words, count)) {
    if (count == 0) continue;
    if (!is_data(words)) {
      // The sub-command file, also abbreviated, may not run from a file.
      const std::string first = textutil::rtrim(words[0]);
      if (first.size() >= 3 && std::string("file").compare(0, first.size(), first) == 0) {
        errmsg("Illegal nested plot file" + where(r));
        return false;
      }
      r.newblock = true;
      continue;
    }
    if (r.newblock) r.newblock = false, r.c = count;
    if (count != r.c) {
      errmsg("Different number of columns" + where(r));
      return false;
    }
    for (int k = 0; k < count; ++k) {
      double v;
      if (!grfnumber(words[k], v)) {
        errmsg("Illegal number " + strq(words[k]) + where(r));
        return false;
      }
    }
  }
  if (haverr()) return false;
  in.clear();
  in.seekg(0);
  return true;
}

DynArray<double> copy(const DynArray<double>& a) {
  DynArray<double> b;
  if (!a.allocated()) return b;
  b.allocate2(a.extent(1), a.extent(2));
  std::copy(a.data(), a.data() + std::size_t(a.extent(1)) * std::size_t(a.extent(2)), b.data());
  return b;
}

// What the lines of data change, put back when a command line of the file
// is refused: the table, list mode and the user window it was fitted to.
struct TableKeep {
  DynArray<double> ydat = copy(grafdata.ydat);
  int ndat = grafdata.ndat, ncrv = grafdata.ncrv;
  bool list = grafdata.list;
  double xu0 = grafdata.xu0, xu1 = grafdata.xu1, yu0 = grafdata.yu0, yu1 = grafdata.yu1;
  void restore() {
    GrafData& g = grafdata;
    g.ydat = std::move(ydat);
    g.ndat = ndat, g.ncrv = ncrv, g.list = list;
    g.xu0 = xu0, g.xu1 = xu1, g.yu0 = yu0, g.yu1 = yu1;
  }
};

}  // namespace

void getgrf(Words& words, int& count, int len) {
  std::istream* in = grfin();
  if (!in) return;
  GrfRun r;
  r.name = grfname();
  if (!check_form(*in, r.name, words)) return grfclose();
  TableKeep keep;
  grafdata.list = false;
  grafdata.ncrv = 0;
  reading = &r;
  while (next_words(*in, r, words, count)) {
    if (count == 0) continue;
    const bool ok = is_data(words) ? data_line(r, words, count) : command_line(r, words, count, len);
    if (!ok) break;
  }
  reading = nullptr;
  grfclose();
  complete_block(r);
  if (r.own_document && !grafdata.closed) gclose();
  if (haverr()) keep.restore();
}
