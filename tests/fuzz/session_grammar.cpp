// The session grammar: a table of command templates whose {slots} are filled
// from small lists of choices, one byte per choice.
#include "tests/fuzz/session_grammar.h"

#include <algorithm>
#include <map>

namespace session {

namespace {

// Choices of a slot. Files of the session's own writes start with "w.".
const std::map<std::string, std::vector<std::string>>& slots() {
  // Built once, on the first call. A byte selects an entry by its remainder, so the order and
  // length of each list are part of the input format: byte 7 on the six "seq" files gives 7 % 6 =
  // 1, ubq.seq. Adding, removing or moving an entry changes what stored inputs decode to. Entry 0
  // also serves when the bytes run out. A list must not be empty (pick divides by its length) nor
  // exceed 256 entries, the reach of one byte.
  static const std::map<std::string, std::vector<std::string>> s = {
      {"seq", {"four.seq", "ubq.seq", "trp.seq", "pep.seq", "ubiori.seq", "w.seq"}},
      {"pdb",
       {"ens.pdb", "w.pdb", "ens.pdb rigid", "w.pdb rigid", "ens.pdb structure=2", "ens.pdb rigid structure=3",
        "four.pdb", "four.pdb structure=2", "empty.pdb", "noatom.pdb", "noatom.pdb rigid"}},
      {"cor", {"noatom.cor", "empty.cor", "w.cor", "noatom.cor rigid"}},
      {"pkfile",
       {"four.peaks", "four3d.peaks", "noe2d.peaks", "four.xpk", "four.ansig", "w.peaks", "w.xpk",
        "four.peaks append", "four3d.peaks append", "four.xpk append", "four.ansig unknown=skip",
        "four.peaks unknown=warning", "noe2d.peaks append", "four.xpk intensity weight=2",
        "four3d.peaks unknown=skip", "w.peaks append"}},
      {"shifts",
       {"prot four.prot", "prot ubq.prot", "bmrb four.bmrb", "nmrview four.nvs", "prot w.prot", "bmrb w.bmrb",
        "prot four.prot multiple"}},
      {"rst",
       {"upl four.upl", "lol four.lol", "aco four.aco", "cco four.cco", "xplor four.tbl", "upl w.upl",
        "lol w.lol", "aco w.aco", "cco w.cco", "upl four.upl append", "aco four.aco append"}},
      {"ori", {"rdc ubi.rdc", "pcs two.pcs", "rdc w.rdc", "pcs w.pcs", "pcs two.pcs append"}},
      {"wkind",
       {"pdb", "cor", "ang", "upl", "lol", "aco", "cco", "peaks", "xpk", "prot", "bmrb", "rdc", "pcs", "seq"}},
      {"wonly",
       {"sparky w.out", "assign w.out", "lib w.out", "pdb w.out details", "peaks w.out names", "upl w.out xplor",
        "bmrb w.out details nmrstar=3", "peaks w.out reference", "aco w.out xplor", "pdb w.out all",
        "cor w.out selected"}},
      {"asel", {"*", "CA", "H* 1..3", "HB3 2", "N H", "HA 2..4", "QB", "CA 70..76", "@LEU", "H 1..76"}},
      {"psel", {"**", "*", "numbers=1", "numbers=2..3", "numbers=2 **", "numbers=4 **", "H 2,*", "HB3 2"}},
      {"dsel", {"PHI", "PSI", "PHI 2..3", "CHI1", "OMEGA 2", "PHI PSI", "CHI1 + PHI 2"}},
      {"rsel", {"*", "* 2,*", "HA* 1,*", "H 2,*", "HB2 2,*"}},
      {"n", {"0", "1", "2", "3", "5", "76"}},
      {"seed", {"1", "5", "12345"}},
      {"steps", {"0", "1", "2", "3", "5"}},
      {"struct",
       {"select", "select 1", "select 2..3", "select + 1", "select - 2", "list", "mean", "sort", "clear",
        "clear all", "insert", "copy from=1 to=3", "copy from=2 to=5", "violate", "violate delete=50", "hbonds",
        "secondary", "overlay", "swap apply", "calibrate", "select *", "copy from=1 to=2147483647",
        "copy from=2 to=1000000000", "copy from=1 to=300", "copy from=300 to=2", "select 300",
        "copy from=2147483647 to=1"}},
      {"atoms",
       {"list \"{asel}\"", "count \"{asel}\"", "select \"{asel}\"", "set selection=\"{asel}\" shift=4.5 tolerance=0.1",
        "set selection=\"{asel}\" mass=mass*2 radius=radius+0.1", "set selection=\"{asel}\" undefined",
        "set selection=\"{asel}\" random=0.5 marker=2", "set selection=\"{asel}\" shift=none"}},
      {"peakcmd",
       {"count", "select selection=\"{psel}\"", "delete selection=\"{psel}\"", "unique", "unassign",
        "unassign dimension=1 selection=\"{psel}\"", "unassign dimension=2", "set volume=intensity",
        "set upl=4.0 selection=\"{psel}\"", "set volume=2*volume ppm1=ppm1+0.1", "distance", "calibrate",
        "expected spectrum=N15H1", "count selection=\"{psel}\"", "set quality=0.5 upl=bad("}},
      {"dist",
       {"count", "select selection=\"{rsel}\"", "delete selection=\"{rsel}\"", "unique", "expand", "short",
        "stereoexpand selection=\"{rsel}\"", "make first=\"HA 1..4\" second=\"H 1..4\" upl=4.0",
        "make first=\"HA* 2\" second=\"H 3\" upl=4.5 lol=2.0", "calculate first=\"HA 1\" second=\"H 2..3\"",
        "set selection=\"{rsel}\" bound=bound+0.5 weight=2", "hbond structures=2", "split exponent=0"}},
      {"ang",
       {"count", "count \"{dsel}\"", "select \"{dsel}\"", "set \"{dsel}\" value=-60", "set \"{dsel}\" value=value+10",
        "set \"{dsel}\" fixed", "set \"{dsel}\" free cis", "delete \"{dsel}\"", "split",
        "split \"PHI PSI\" structures=2 decrease=1.0"}},
      {"coup",
       {"count", "make first=H second=HA value=8.0 tolerance=0.5", "make first=H second=\"HA HA2 HA3\"",
        "select selection=*", "set value=value+1 tolerance=2*tolerance", "delete", "count selection=\"* 2,*\""}},
      {"grid",
       {"fragment selection=\"{dsel}\"", "search", "search test", "memory A", "memory A selection=\"{dsel}\"", "aco",
        "aco add", "correlate function=p selection=\"PHI 2\"", "swap selection=\"HB2 2\"",
        "correlate function={cfun} selection=\"{ctor}\""}},
      // Correlations of the fragment PSI 1, PHI 2, CHI1 2, PSI 2: functions
      // that fail at once or only at the search, the torsions of one call,
      // and orders of calls: a torsion that leads others made a dependent,
      // dependents moved between leading torsions, illegal pairs.
      {"cfun", {"p", "p+10", "-p", "2*p", "sqrt(0.5-p)", "p+"}},
      {"ctor",
       {"PHI 2", "PSI 2", "PSI 1", "CHI1 2", "PHI 2 PSI 2", "PSI 1 + PHI 2", "PSI 1 + PSI 2", "CHI1 2 + PHI 2",
        "PSI 2 + CHI1 2", "PSI 1 + PHI 2 + PSI 2"}},
      {"corders",
       {"grid correlate function=p selection=\"PHI 2\"\ngrid correlate function=p+10 selection=\"PHI 2 PSI 2\"\n"
        "grid correlate function=p selection=\"PSI 1\"\ngrid correlate function={cfun} selection=\"PSI 1 + PHI 2\"",
        "grid correlate function=p selection=\"PHI 2\"\ngrid correlate function=p+10 selection=\"PHI 2 PSI 2\"\n"
        "grid correlate function=p selection=\"PSI 1\"\ngrid correlate function=p selection=\"PSI 1 + PHI 2\"\n"
        "grid {gsearch}\ngrid correlate function={cfun} selection=\"PSI 1 + PSI 2\"",
        "grid correlate function=p selection=\"PHI 2\"\ngrid correlate function=p selection=\"PHI 2 PSI 2\"\n"
        "grid correlate function=-p selection=\"CHI1 2 + PHI 2\"\ngrid correlate function=p selection=\"PSI 1\"\n"
        "grid correlate function={cfun} selection=\"PSI 1 + PHI 2\"",
        "grid correlate function=p selection=\"PHI 2\"\ngrid correlate function=p selection=\"PHI 2 PSI 2\"\n"
        "grid correlate function=p selection=\"CHI1 2\"\ngrid correlate function={cfun} selection=\"CHI1 2 + PSI 2\"",
        "grid correlate function={cfun} selection=\"PHI 2\"\ngrid correlate function=p selection=\"PHI 2 PSI 2\"",
        "grid correlate function=p selection=\"PHI 2 PSI 2\"",
        "grid correlate function={cfun} selection=\"PSI 1 + PHI 2 + PSI 2\"",
        "grid correlate function={cfun} selection=\"CHI1 2\"\ngrid correlate function=p selection=\"PSI 2 + CHI1 2\""}},
      {"gsearch", {"search", "search test", "search tfcut=0.5"}},
      {"rdc",
       {"tensor magnitude=5.0", "tensor rhombicity=0.2 orientation=2", "select selection=\"N , H\"", "list",
        "count selection=\"*\"", "set selection=\"1..3\" value=\"2*value\"", "delete selection=\"1..2\"",
        "make first=\"N 2\" second=\"H 2\" value=4.5 orientation=1", "fittensor", "tensor residue=1",
        "distance atominfo=\"N H\" distance=1.02"}},
      {"pcs",
       {"tensor magnitude=1", "make first=\"HA 2..3\" value=0.3 experiment=1", "select \"H*\"", "count", "list \"*\"",
        "set tolerance=0.3 weight=2", "delete \"*\"", "tensor residue=111 metal=2", "tensor magnitude=-4.5"}},
      {"plot",
       {"plot ps file=w", "plot line 0 0 100 50", "plot polygon 0 0 100 0 50 50", "plot arc 0 0 10",
        "plot set X0=0 X1=10 Y0=0 Y1=100", "plot dot 10 20", "plot write 0 0 text", "plot close",
        "plot spline 0 0 100 100 200 0", "plot errorbar 50 -10 30"}},
      {"mol",
       {"define 1..2 3..4", "define 1..10 11..20", "define *", "define", "define 1..2 2..3", "identity",
        "identity selection=\"CA\" cyclic", "symdist first=\"HA 1..4\" second=\"H 1..4\"", "symmetrize",
        "contacts 1,2=2,1", "contacts 1,2=0", "intrainter", "principal", "define 1..38 39..76",
        "define 1..2 3..5", "define 1..3 4..6", "define 1 2 3", "identity cyclic", "symdist first=H* second=H*",
        "principal distances=* peaks=*", "contacts 1,2=3"}},
      {"badseq", {"empty.seq", "w.missing"}},
      {"weight",
       {"weight_vdw := 0", "weight_vdw := 1", "weight_upl := 0", "weight_upl := 3", "weight_aco := 0",
        "weight_lol := 2"}},
      // Changes between a dynamics run and its continuation.
      {"between",
       {"atoms set selection=\"CA 3\" mass=30", "atoms set selection=\"{asel}\" mass=mass*2", "{weight}",
        "atoms set selection=\"{asel}\" radius=radius+0.2", "angles set \"{dsel}\" fixed",
        "distances make first=\"HA 1..2\" second=\"H 2..3\" upl=4.0", "read {rst}", "randomize seed={seed}",
        "structures copy from=1 to=2147483647"}},
  };
  return s;
}

// The commands; a template may hold several lines ("\n").
const std::vector<std::string>& rules() {
  // Rule 0 must stay the plain sequence read, since walk and encode both use it for the first
  // command without a rule byte. The rule byte is reduced by the length of this table, so any
  // change of length or order gives stored inputs another meaning. A template listed twice, such
  // as "read pdb {pdb}", is drawn twice as often; encode settles on the first of them.
  static const std::vector<std::string> r = {
      "read seq {seq}",
      "read pdb {pdb}",
      "read peaks {pkfile}",
      "read {shifts}",
      "read {rst}",
      "read {ori}",
      "write {wkind} w.{wkind}\nread {wkind} w.{wkind}",
      "write {wonly}",
      "randomize seed={seed}",
      "read seq {seq}\nrandomize seed={seed}",
      "read pdb {pdb}",
      "read peaks {pkfile}",
      "atoms select \"{asel}\" save=mine\natoms list mine",
      "angles select \"{dsel}\" save=mine\nangles count mine",
      "structures {struct}",
      "atoms {atoms}",
      "peaks {peakcmd}",
      "distances {dist}",
      "angles {ang}",
      "couplings {coup}",
      "minimize steps={steps}",
      "md steps={steps}",
      "grid {grid}",
      "rdc {rdc}",
      "pcs {pcs}",
      "assign",
      "{plot}",
      "calibrate function=1e7*d**-6",
      "angstat",
      "genpik name=N15H1",
      "read seq {seq}\nread pdb {pdb}",
      "peaksel all",
      "peakdump",
      "molecules",
      "ramachandran",
      "structures select {n}",
      "molecules {mol}",
      "read seq {badseq}\nmolecules {mol}",
      "md steps={steps} continue",
      "{weight}",
      "md steps={steps}\n{between}\nmd steps={steps} continue",
      "read cor {cor}",
      "md steps={steps} vdwupdate=1\n{between}\nmd steps={steps} continue",
      "grid fragment selection=\"PSI 1 + PHI 2 + PSI 2 + CHI1 2\"\n{corders}\ngrid {gsearch}",
      // The labelling files: a labelling read, written and read back, and
      // the session file.
      "read seq pep.seq\nreadlabel filename=pep.lab",
      "writelabel filename=w.lab\nreadlabel filename=w.lab",
      "setdupes dupes={n}\nwritesession\nreadsession",
  };
  return r;
}

// The bytes, one per choice; after the last a choice is 0.
struct Bytes {
  // Borrowed, not owned: the buffer must outlive this reader.
  const uint8_t* p;
  size_t n;
  // Stops at n and never passes it, so it can serve as the end of a command's byte range even when
  // the command ran out of bytes.
  size_t at = 0;
  size_t asked = 0;  // choices made, with bytes or without
  size_t wanted = 0;  // choices of the first slot asked for beyond the bytes
  bool done() const { return at >= n; }
  // Reduces the next byte modulo k, so every byte value is a legal choice. Past the end it returns
  // 0 without moving, but still counts the request and keeps the first unmet k; match relies on
  // both to learn how many bytes a template needs and which values to try next.
  size_t pick(size_t k) {
    ++asked;
    if (at >= n && wanted == 0) wanted = k;
    return at < n ? p[at++] % k : 0;
  }
};

// Fills the {slots} of a template; a slot choice may hold slots itself. The
// same slot name twice in one template takes the same choice (a write and
// the read of its file).
std::string expand(const std::string& t, Bytes& b, std::map<std::string, std::string>& chosen, int depth) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    // A brace without a partner is ordinary text and is copied like any other character.
    size_t close = t[i] == '{' ? t.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      out += t[i];
      continue;
    }
    std::string name = t.substr(i + 1, close - i - 1);
    auto it = slots().find(name);
    // An unknown name stays in the output with its braces and takes no byte. The depth limit ends
    // the recursion should a choice ever lead back to its own slot. The present tables need depth
    // 2 at most, as in "grid {grid}", whose choice holds {cfun}.
    if (it == slots().end() || depth > 2) {
      out += t.substr(i, close - i + 1);
    } else {
      auto c = chosen.find(name);
      if (c == chosen.end()) {
        // The slot's own byte is read before those of the slots inside its choice. For "atoms
        // {atoms}" the bytes 0, 1 first pick list "{asel}" and then CA, giving atoms list "CA".
        const std::string& pick = it->second[b.pick(it->second.size())];
        // The finished text is stored, nested slots included, so a repeated name costs no further
        // byte. With byte 3, "write {wkind} w.{wkind}" and its read line become "write upl w.upl"
        // and "read upl w.upl".
        c = chosen.emplace(name, expand(pick, b, chosen, depth + 1)).first;
      }
      out += c->second;
    }
    // Resumes behind the closing brace. The inserted text is not scanned again, as the recursive
    // call has already filled it.
    i = close;
  }
  return out;
}

}  // namespace

std::vector<std::string> prologue(const std::string& libdir) {
  // libdir goes into the line unchanged and is not passed through expand, so a caller may hand
  // over a macro expression in braces instead of a path, as the session generator does.
  return {"erract := NULL", "read lib " + libdir + "/standard.lib"};
}

namespace {

// Decodes the session; the commands and the bytes each came from.
void walk(const uint8_t* data, size_t size, std::vector<std::string>* lines,
          std::vector<std::pair<size_t, size_t>>* ranges) {
  // Example: the bytes 0, 1, 8, 2 give five commands. The first is "read seq ubq.seq" from range
  // [1,2), the second "randomize seed=12345" from [2,4), and the other three are "read seq
  // four.seq" with the empty range [4,4).
  Bytes b{data, size};
  // The remainder by 36 keeps the count within 5 to 40: byte 10 gives 15 commands, byte 36 gives 5
  // again. Empty input also gives 5.
  int count = kMinCommands + static_cast<int>(b.pick(kMaxCommands - kMinCommands + 1));
  for (int k = 0; k < count; ++k) {
    // Tested only between commands: one whose bytes end halfway is still completed with choices 0,
    // and its range then ends at the end of the input.
    if (b.done() && k >= kMinCommands) break;
    // New for each command, so that a slot choice holds within one command and does not carry over
    // to the next.
    std::map<std::string, std::string> chosen;
    // Taken before the rule byte is read, so the range covers rule and choices and can be cut out
    // or moved as a whole. The first command has no rule byte; its range holds just the sequence
    // choice.
    size_t begin = b.at;
    // A session starts with a sequence (rule 0): most commands need a molecule.
    size_t r = k == 0 ? 0 : b.pick(rules().size());
    std::string cmd = expand(rules()[r], b, chosen, 0);
    if (ranges) ranges->emplace_back(begin, b.at);
    // The expansion above is needed even when only ranges are wanted, because it is what consumes
    // the choice bytes.
    if (!lines) continue;
    size_t start = 0;
    for (size_t nl; (nl = cmd.find('\n', start)) != std::string::npos; start = nl + 1)
      lines->push_back(cmd.substr(start, nl - start));
    // The text after the last line break, which is the whole command for a template of one line.
    lines->push_back(cmd.substr(start));
  }
}

}  // namespace

std::vector<std::string> decode(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  walk(data, size, &lines, nullptr);
  return lines;
}

std::vector<std::pair<size_t, size_t>> spans(const uint8_t* data, size_t size) {
  // One entry per command, not per line, and at least kMinCommands entries for any input, since
  // walk pads short sessions. Callers that index the second entry depend on this.
  std::vector<std::pair<size_t, size_t>> ranges;
  walk(data, size, nullptr, &ranges);
  return ranges;
}

namespace {

// Splits a command into its lines.
std::vector<std::string> split(const std::string& cmd) {
  std::vector<std::string> v;
  size_t start = 0;
  for (size_t nl; (nl = cmd.find('\n', start)) != std::string::npos; start = nl + 1)
    v.push_back(cmd.substr(start, nl - start));
  // Added even if empty, so the result has at least one line. Thus a successful match uses at
  // least one line, and encode can take 0 to mean no match.
  v.push_back(cmd.substr(start));
  return v;
}

// Tries every choice of up to `left` slot bytes for rule r: true with the
// bytes when it gives lines[at..] (its number of lines in `used`).
bool match(size_t r, std::vector<uint8_t>& picks, int left, const std::vector<std::string>& lines, size_t at,
           size_t& used) {
  // Slots not yet covered by picks expand with choice 0, while b records how many choices were
  // asked for and the size of the first uncovered slot.
  Bytes b{picks.data(), picks.size()};
  std::map<std::string, std::string> chosen;
  std::vector<std::string> got = split(expand(rules()[r], b, chosen, 0));
  // Checked first so that the comparison below cannot index past the last line.
  bool fits = at + got.size() <= lines.size();
  for (size_t i = 0; fits && i < got.size(); ++i) fits = got[i] == lines[at + i];
  // Equal text is not enough: each choice needs its own byte. Otherwise decoding would take the
  // missing one from the bytes of the next command.
  if (fits && b.asked == picks.size()) {
    used = got.size();
    return true;
  }
  // More bytes only matter when this expansion asked for more than there were.
  if (left == 0 || b.asked <= picks.size()) return false;
  // Depth-first search over the first uncovered slot. A mismatch so far does not end it, because
  // the uncovered slots merely showed their choice 0. On success picks keeps the bytes found;
  // after a failed try the last byte is removed again, so the caller's picks are unchanged.
  for (size_t c = 0; c < b.wanted; ++c) {
    picks.push_back(static_cast<uint8_t>(c));
    if (match(r, picks, left - 1, lines, at, used)) return true;
    picks.pop_back();
  }
  return false;
}

}  // namespace

bool encode(const std::vector<std::string>& lines, std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> cmds;
  for (size_t at = 0; at < lines.size();) {
    // The rule that takes the most lines, so that a session has no more
    // commands than it was decoded from.
    std::vector<uint8_t> best;
    // Stays 0 until some rule fits at this position.
    size_t most = 0;
    // The first command may only be rule 0, because decoding reads no rule byte for it.
    for (size_t r = 0; r < (cmds.empty() ? 1 : rules().size()); ++r) {
      std::vector<uint8_t> picks;
      size_t used = 0;
      // Three choice bytes suffice for the present templates: "md steps={steps}", {between} and an
      // {asel} inside it use all three. A template with more could be decoded but not encoded. On
      // equal length the earlier rule stays: "structures select 1" becomes the bytes 14, 1
      // although rule 35 gives it too.
      if (match(r, picks, 3, lines, at, used) && used > most) {
        if (!cmds.empty()) picks.insert(picks.begin(), static_cast<uint8_t>(r));
        // After the first command, "read seq ubq.seq" followed by "randomize seed=5" is stored as
        // the single command 9, 1, 1 and not as two commands.
        best = picks, most = used;
      }
    }
    if (most == 0) return false;
    cmds.push_back(best);
    at += most;
  }
  if (cmds.size() > static_cast<size_t>(kMaxCommands)) return false;
  // The count byte cannot express fewer than kMinCommands, so a session of three commands gets
  // count byte 0, and decoding appends two "read seq four.seq". Twelve commands give byte 7.
  int n = std::max(static_cast<int>(cmds.size()), kMinCommands);
  // The output is first touched here, so it keeps its old content when encoding fails.
  bytes.assign(1, static_cast<uint8_t>(n - kMinCommands));
  for (const auto& c : cmds) bytes.insert(bytes.end(), c.begin(), c.end());
  return true;
}

const std::vector<std::string>& fixtures() {
  // Holds every file the templates read apart from the "w." names. The session target passes this
  // list to its setup, so a fixture newly named in a slot or rule belongs here too.
  static const std::vector<std::string> f = {
      "ens.pdb",  "four.aco",     "four.ansig",  "four.bmrb",  "four.cco", "four.lol",  "four.nvs",
      "four.pdb", "four.peaks", "four.prot",  "four.seq",    "four.tbl",   "four.upl", "four.xpk",  "four3d.peaks",
      "noe2d.peaks", "pep.seq", "pep.lab",   "trp.seq",     "two.pcs",    "ubi.rdc",  "ubiori.seq", "ubq.prot",
      "ubq.seq",  "empty.seq",  "empty.pdb",   "noatom.pdb", "empty.cor", "noatom.cor"};
  return f;
}

}  // namespace session
