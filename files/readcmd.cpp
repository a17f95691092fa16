// The read command: works out the file kind, checks what the kind needs,
// opens the file, parses the kind's options, calls its reader and reports.
#include "files/readcmd.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "files/coords.h"
#include "files/foreign.h"
#include "files/library.h"
#include "files/peaklist.h"
#include "files/restrread.h"
#include "files/readstr.h"
#include "files/sequence.h"
#include "files/shiftlist.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"
#include "mervol/vardata.h"
#include "model/needs.h"
#include "model/hooks.h"
#include "model/keep.h"
#include "model/lookup.h"
#include "model/molecule.h"
#include "model/skipnote.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "model/quantities.h"

namespace {

const char* const kActions = "lib|seq|ang|cor|pdb|upl|lol|aco|cco|rdc|pcs|peaks|xpk|prot|bmrb|nmrview|xplor";

// Option spec of each file kind; an empty text names no kind.
std::string kind_spec(const std::string& action) {
  if (action == "lib" || action == "upl" || action == "lol" || action == "cco" ||
      action == "rdc" || action == "pcs")
    return "append";
  if (action == "seq") return " ";
  if (action == "ang") return "structure=0<@i=1 append new";
  if (action == "cor" || action == "pdb")
    return "structure=0<@i=1 chains=*=first rigid flexible bfactor append new";
  if (action == "aco") return "type=@i=1 append";
  if (action == "xplor") return "segids=*= segoffsets=*= append";
  if (action == "peaks" || action == "xpk")
    return "weight=" + quantity::optionreal(quantity::kWeight) + "=1.0 filter=*= format=*= append integrated assigned                "
           "intensity killed";
  if (action == "prot" || action == "bmrb" || action == "nmrview")
    return "deviation=0.0<@r=1.0E10 reference append add multiple index";
  return "";
}

std::vector<std::pair<std::string, KindReader>>& registered() {
  static std::vector<std::pair<std::string, KindReader>> r;
  return r;
}

KindReader registered_reader(const std::string& action) {
  for (const auto& [a, r] : registered())
    if (a == action) return r;
  return nullptr;
}

void read_library(std::istream& in, const std::string& file, int mode) {
  Telvadata& t = telvadata;
  int before = t.naa;
  bool append = option("append");
  if (!append) {
    t.naa = t.nattyp = t.maxdih = t.maxat = 0;
    spectradata.nspec = 0;
    before = 0;
  }
  const int types0 = t.nattyp, spectra0 = spectradata.nspec;
  int sections = 0;
  getlib(in, mode, &sections);
  if (haverr()) return;
  // A file that defines nothing (notes, a file of another kind) would only
  // drop the molecule and every list: it is refused, like a coordinate file
  // that holds no atom. So is one whose sections add nothing: counts of 0,
  // a header cut off from its lines, residue types the library holds.
  if (sections == 0) {
    errmsg("Library file " + strq(file) + " holds no ATOMTYPES, RESIDUE, CSTABLE or SPECTRUM section.");
    textcheck::told();
    return;
  }
  if (t.naa == before && t.nattyp == types0 && spectradata.nspec == spectra0) {
    errmsg("Library file " + strq(file) + " adds no atom type, residue type or spectrum type.");
    textcheck::told();
    return;
  }
  nomolecule();
  if (haverr()) return;
  putlin(2, "Library file " + strq(file) + " read, " + plural(t.naa - before, "residue type") + ".");
}

void read_sequence(std::istream& in, const std::string& file, int mode) {
  getseq(in, mode);
  if (haverr()) return;
  iniseq();
  if (haverr()) return;
  putlin(2, "Sequence file " + strq(file) + " read, " + plural(telvadata.nr, "residue") + ".");
}

// What a new molecule drops of the old one's data: the restraints and the
// peaks held, as counts with their names; none where none is held.
std::vector<std::pair<int, const char*>> held_data() {
  const Telvadata& t = telvadata;
  std::vector<std::pair<int, const char*>> held;
  if (t.nr == 0) return held;
  int upper = 0, lower = 0;
  for (int i = 1; i <= t.ndco; ++i)
    if (t.indco(i) > 0) (t.dco(i) < 0.0 ? lower : upper) += 1;
  auto add = [&](int n, const char* what) {
    if (n > 0) held.emplace_back(n, what);
  };
  add(upper, "upper limit");
  add(lower, "lower limit");
  add(t.naco, "angle restraint");
  add(t.ncco, "coupling");
  if (modelhooks().oricount) {
    add(modelhooks().oricount(false), "RDC");
    add(modelhooks().oricount(true), "PCS");
  }
  add(t.npeaks, "peak");
  return held;
}

// "1484 upper limits, 252 angle restraints and 3 peaks" (the message's
// parameters are made in the order they are shown).
std::vector<std::pair<int, const char*>> held_data_none() { return {}; }

std::string held_text(const std::vector<std::pair<int, const char*>>& held) {
  std::string out;
  for (size_t k = 0; k < held.size(); ++k)
    out += (k == 0 ? "" : k + 1 == held.size() ? " and " : ", ") + plural(held[k].first, held[k].second);
  return out;
}

}  // namespace

void regreadkind(const std::string& action, KindReader reader) {
  for (auto& [a, r] : registered())
    if (a == action) {
      r = reader;
      return;
    }
  registered().emplace_back(action, reader);
}

namespace {

void read_kind(std::istream& in, const std::string& file, const std::string& action, int mode) {
  if (action == "lib")
    read_library(in, file, mode);
  else if (action == "seq")
    read_sequence(in, file, mode);
  else if (action == "peaks" || action == "xpk")
    readpeaks(in, file, mode);
  else if (action == "prot" || action == "bmrb" || action == "nmrview")
    readshifts(in, file, mode, action == "prot" ? kShiftXeasy : action == "bmrb" ? kShiftStar : kShiftNmrview);
  else if (action == "upl" || action == "lol")
    read_distances(in, file, mode, action == "upl");
  else if (action == "aco")
    read_angles(in, file, mode);
  else if (action == "cco")
    read_couplings(in, file, mode);
  else if (action == "xplor")
    read_xplor(in, file, mode);
  else if (action == "ang" || action == "cor" || action == "pdb")
    read_structures(in, file, action, mode);
  else if (KindReader reader = registered_reader(action))
    reader(in, file, mode);
  else
    errmsg("Files of type " + strq(action) + " cannot be read yet.");
}

// The parts of telvadata a read of the kind can change; a kind that may
// make a new molecule can change them all. (Distance-restraint files add
// behind the set held and are kept by its length.)
std::vector<Part> changed_parts(const std::string& action) {
  const std::vector<Part> all = {Part::library,  Part::molecule, Part::structures, Part::distances,
                                 Part::angles,   Part::couplings, Part::pairs,     Part::symmetry,
                                 Part::swapping, Part::steric,   Part::peaks,      Part::lists};
  if (action == "aco") return {Part::angles};
  if (action == "cco") return {Part::couplings};
  if (action == "xplor") return {Part::distances, Part::angles, Part::couplings};
  // The peak reader keeps the lists and puts back the peaks itself.
  if (action == "peaks" || action == "xpk") return {};
  if (action == "prot" || action == "bmrb" || action == "nmrview") return {Part::lists};
  // Orientation restraints are the orientation module's own data.
  if (action == "rdc" || action == "pcs") return {};
  // Structures read into the molecule present (a new one makes its own copy).
  if ((action == "ang" || action == "cor" || action == "pdb") && telvadata.nr > 0 && !option("new"))
    return {Part::structures, Part::molecule};
  return all;
}

}  // namespace

std::vector<std::string> readkinds() {
  std::vector<std::string> out;
  std::string all = kActions;
  for (size_t a = 0, b; a <= all.size(); a = b + 1) {
    b = all.find('|', a);
    if (b == std::string::npos) b = all.size();
    out.push_back(all.substr(a, b - a));
  }
  return out;
}

void readf(Words& par, int& count, int) {
  if (count < 1) {
    errmsg("Missing parameter \"file\".");
    return;
  }
  const std::string& first = par[0];
  size_t slash = first.rfind('/'), dot = first.rfind('.');
  bool name_first = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string unknown = "unknown=error|warning|skip=error";
  std::string action;
  if (name_first) {
    params(par, count, "file=* ** " + unknown);
  } else {
    params(par, count, std::string("action=") + kActions + " " + "file=@f.$action ** " + unknown);
  }
  if (haverr()) return;
  std::string file = getpar("file");
  if (name_first) {
    size_t s = file.rfind('/'), d = file.rfind('.');
    action = d != std::string::npos && (s == std::string::npos || d > s) ? file.substr(d + 1) : "";
    if (action.size() > 20) action.resize(20);
  } else {
    action = getpar("action");
  }
  setcmd("read " + action);
  int mode = iparam("unknown") - 1;

  Telvadata& t = telvadata;
  if (t.naa == 0 && action != "lib") {
    errmsg(std::string("No library present.@/") + kReadLibraryFirst);
    return;
  }
  bool molecule_kind = action == "lib" || action == "seq" || action == "ang" ||
                       action == "cor" || action == "pdb";
  if (t.nr == 0 && !molecule_kind) {
    errmsg(std::string("No sequence present.@/") + kReadSequenceFirst);
    return;
  }
  if (t.nr > 0) iresid(-99999, "/", 2);
  chknam(file);
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(file, ec)) in.open(file, std::ios::binary);
  if (!in.is_open()) {
    errmsg("Input file " + strq(file) + " cannot be opened.@/" + whynotopen(file));
    return;
  }
  std::string spec = kind_spec(action);
  if (spec.empty()) {
    errmsg("Unknown file type " + strq(action) + ".");
    return;
  }
  params(par, count, spec);
  if (haverr()) return;
  // Structure files that hold nothing are refused by their own reader.
  // Read whole once, so that a pipe reads like a file.
  std::istringstream text;
  if (!textcheck::loadfile(in, file, text, molecule_kind && action != "lib" && action != "seq")) return;
  in.close();
  if (!foreign::admit(text.view(), file, action)) return;
  if (action == "pdb") {
    // The text taken out of the stream and put back, not copied.
    std::string body = std::move(text).str();
    int models = 0;
    const std::string given = corfield::letter_ter_chains(body, &models);
    if (models > 0)
      wrnmsg("The file has neither MODEL records nor chain letters: records after a TER that begin again with "
             "its first residue in its place (not beside it, as another chain would) are read as the next "
             "structure.");
    text.str(std::move(body));
    text.clear();
    if (!given.empty()) {
      std::string list;
      for (size_t k = 0; k < given.size(); ++k)
        list += (k == 0 ? "" : k + 1 == given.size() ? " and " : ", ") + std::string(1, given[k]);
      wrnmsg("The file's chains have neither chain letter nor segment identifier: the chains parted by TER "
             "records are read as chains " + list + ".");
    }
  }
  textcheck::Reading reading(file);
  {
    int first = 0;
    bool marked = false;
    const std::string like = foreign::lookslike(text.view(), action, first, &marked);
    textcheck::lookslike(marked ? -1 : first, like);
  }
  // A read refused part-way leaves the session as it was: every list,
  // table, restraint set, the molecule and the settings of the kind.
  SessionKeep keep = action == "upl" || action == "lol" ? SessionKeep::appending_distances({})
                                                        : SessionKeep(changed_parts(action));
  // The header of a library's atom types sets the variable corr14 as it
  // reads: a refused library leaves its text as it was. The value it mirrors
  // and the steric lists built from it came back with the copy, so the text
  // is put back as stored, not assigned (an assignment would rebuild them).
  const int corr14_at = action == "lib" ? findvar("corr14") : 0;
  const std::string corr14 = corr14_at > 0 ? vardata::vardef[std::size_t(corr14_at)] : std::string();
  // A read that makes a new molecule drops the data of the old one: said.
  const bool replaces = action == "lib" || action == "seq" ||
                        ((action == "ang" || action == "cor" || action == "pdb") && option("new"));
  const std::vector<std::pair<int, const char*>> held = replaces ? held_data() : held_data_none();
  skipnote::start();
  read_kind(text, file, action, mode);
  if (!haverr() && !held.empty()) putlin(2, "Dropped with the molecule before: " + held_text(held) + ".");
  if (haverr()) {
    textcheck::refused(text);
    keep.restore();
    if (corr14_at > 0 && corr14_at <= vardata::nvar && vardata::var[std::size_t(corr14_at)] == "corr14")
      vardata::vardef[std::size_t(corr14_at)] = corr14;
  }
  // The check of a library read reports what it finds in the library kept.
  else if (action == "lib") libchk();
  // In skip mode the entries passed over were not reported one by one.
  if (mode == 2 && !haverr()) skipnote::report();
  skipnote::stop();
}

