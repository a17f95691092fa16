// The write command: works out the file kind, opens the output, parses the
// kind's options, calls its writer and reports. The output replaces the named
// file only when the whole command succeeded.
#include "files/writecmd.h"

#include <utility>
#include <vector>

#include "files/asswrite.h"
#include "files/library.h"
#include "mervol/outfile.h"
#include "files/peakwrite.h"
#include "files/restrwrite.h"
#include "files/sequence.h"
#include "files/shiftwrite.h"
#include "files/writestr.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"
#include "model/needs.h"
#include "model/lookup.h"
#include "model/spectradata.h"
#include "model/telvadata.h"

namespace {

// One row of the dispatch table. A null writer sends writer_of to the registered writers.
struct WriteKind {
  const char* action;
  const char* spec;   // options of the kind
  KindWriter writer;  // nullptr: no writer yet
};

// The words accepted when the action comes first. The list is separate from kKinds, so a new kind
// needs an entry in both; a command that starts with a file name does not use this list.
const char* const kActions =
    "lib|seq|aco|ang|cor|pcs|pdb|rdc|upl|lol|cco|peaks|xpk|sparky|assign|prot|bmrb";

WriteSummary write_library(std::ostream& out, const WriteCtx& c) {
  // The file of a library that holds nothing would add nothing when read.
  if (telvadata.naa == 0 && telvadata.nattyp == 0 && spectradata.nspec == 0) {
    nothingtowrite("library", false);
    // An empty function tells writef to stop before the commit.
    return {};
  }
  if (!putlib(out, option("names") ? 0 : 1)) return {};
  // The report runs after this function has returned, so it keeps its own copy of the name.
  std::string file = c.file;
  return [file] {
    putlin(2, "Library file " + strq(file) + " written, " + plural(telvadata.naa, "residue type") + ".");
  };
}

// Needs no test for an empty molecule: writef refuses each kind but "lib" when there are no
// residues.
WriteSummary write_sequence(std::ostream& out, const WriteCtx& c) {
  if (!putseq(out, option("pure"))) return {};
  std::string file = c.file;
  return [file] {
    putlin(2, "Sequence file " + strq(file) + " written, " + plural(telvadata.nr, "residue") + ".");
  };
}

// The file kinds in the order of dispatch. A kind without a writer reports
// that it cannot be written yet; a new writer is one entry here.
const WriteKind kKinds[] = {
    {"lib", "names", write_library},
    {"seq", "pure", write_sequence},
    {"pcs", "calculated", nullptr},
    {"rdc", "calculated", nullptr},
    {"aco", restrwrite::kAngleSpec, restrwrite::write_angles},
    {"cco", restrwrite::kCouplingSpec, restrwrite::write_couplings},
    {"cor", "all connect selected", write_coordinates},
    {"pdb", "bfactor=@r=0.0 chains=*=* details selected all old", write_coordinates},
    {"ang", "fixed all", write_angles},
    {"upl", restrwrite::kDistanceSpec, restrwrite::write_distances},
    {"lol", restrwrite::kDistanceSpec, restrwrite::write_distances},
    {"peaks", peakwrite::kPeakSpec, peakwrite::write_peaks},
    {"xpk", peakwrite::kPeakSpec, peakwrite::write_peaks},
    {"sparky", peakwrite::kPeakSpec, peakwrite::write_peaks},
    {"assign", asswrite::kAssignSpec, asswrite::write_assign},
    {"prot", shiftwrite::kShiftSpec, shiftwrite::write_shifts},
    {"bmrb", shiftwrite::kShiftSpec, shiftwrite::write_shifts},
};

// The list is built on first use, so a writer can be registered during static initialisation
// whatever the order in which source files are initialised.
std::vector<std::pair<std::string, KindWriter>>& registered() {
  static std::vector<std::pair<std::string, KindWriter>> r;
  return r;
}

// The table's own writer wins; a registered one only fills a gap, and registering a kind that has
// its own changes nothing here.
KindWriter writer_of(const WriteKind& k) {
  if (k.writer) return k.writer;
  for (const auto& [a, w] : registered())
    if (a == k.action) return w;
  return nullptr;
}

const WriteKind* find_kind(const std::string& action) {
  for (const WriteKind& k : kKinds)
    if (action == k.action) return &k;
  return nullptr;
}

}  // namespace

std::vector<std::string> writekinds() {
  std::vector<std::string> out;
  for (const WriteKind& k : kKinds) out.push_back(k.action);
  return out;
}

std::string writespec(const std::string& kind) {
  const WriteKind* k = find_kind(kind);
  return k ? k->spec : "";
}

// Only raises the error. The caller still has to return an empty report itself.
void nothingtowrite(const std::string& what, bool held) {
  errmsg("No " + what + (held ? " selected" : " present") + " which to write into file");
}

// Registering an action again replaces its writer. An action without a row in kKinds is stored but
// not reached, because writef looks up the row first.
void regwritekind(const std::string& action, KindWriter writer) {
  for (auto& [a, w] : registered())
    if (a == action) {
      w = writer;
      return;
    }
  registered().emplace_back(action, writer);
}

// Parses the words in two rounds, first file and action, then the options of the kind found from
// them. Each failure returns before the commit, and the summary line comes last.
void writef(Words& par, int& count, const std::string& version) {
  if (count < 1) {
    errmsg("Missing parameter \"file\".");
    return;
  }
  const std::string& first = par[0];
  size_t slash = first.rfind('/'), dot = first.rfind('.');
  // A dot counts only after the last slash: "out/a.cor" is a file name, while "runs.1/final" is
  // taken as an action word.
  bool name_first = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (name_first)
    params(par, count, "file=* ** append");
  else
    params(par, count, std::string("action=") + kActions + " " + "file=@f.$action ** append");
  if (haverr()) return;
  WriteCtx c;
  c.version = version;
  c.file = getpar("file");
  if (name_first) {
    size_t s = c.file.rfind('/'), d = c.file.rfind('.');
    c.action = d != std::string::npos && (s == std::string::npos || d > s) ? c.file.substr(d + 1) : "";
    // The kind names are all far shorter than 20 characters, so cutting a long extension cannot
    // turn it into a known kind; it only limits what messages show.
    if (c.action.size() > 20) c.action.resize(20);
  } else {
    c.action = getpar("action");
  }
  // Belongs to the first spec, so it is fetched before the kind's own spec is parsed.
  bool append = option("append");
  setcmd("write " + c.action);
  Telvadata& t = telvadata;
  // A library describes residue types and can be written without a sequence.
  if (t.nr == 0 && c.action != "lib") {
    errmsg(std::string("No sequence present.@/") + kReadSequenceFirst);
    return;
  }
  chknam(c.file);
  OutFile out;
  if (!out.open(c.file, append)) {
    errmsg("Output file " + strq(c.file) + " cannot be opened.");
    return;
  }
  for (int a = 1; a <= t.na; ++a) t.anamo(a) = pseutr(a);
  const WriteKind* kind = find_kind(c.action);
  if (!kind) {
    errmsg("Unknown file type " + strq(c.action) + ".");
    return;
  }
  params(par, count, kind->spec);
  if (haverr()) return;
  // Looked up after the options were parsed, so a wrong option is reported first, even for a kind
  // that has no writer.
  KindWriter writer = writer_of(*kind);
  if (!writer) {
    errmsg("Files of type " + strq(c.action) + " cannot be written yet.");
    return;
  }
  // The writer gets the caller's own words and count as they stand after the kind's options, so
  // that it can parse a second spec from the rest.
  c.par = &par;
  c.count = &count;
  WriteSummary report = writer(out.stream(), c);
  // A writer can fail in two ways, by the error flag or by an empty report; calling an empty
  // std::function would throw.
  if (haverr() || !report) return;
  // The commit comes before the report, so no summary line claims a file that could not be put in
  // place.
  if (!out.commit()) {
    errmsg("Output file " + strq(c.file) + " cannot be written.");
    return;
  }
  report();
}
