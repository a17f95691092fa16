// The read command's restraint kinds: what is replaced or kept, the reader
// call and the summary lines. New records are read behind the old ones and
// moved to the front only after a successful read, so that a bad file
// leaves the restraints as they were.
#include "files/restrread.h"

#include <vector>

#include "files/anglerestr.h"
#include "files/couplrestr.h"
#include "files/distrestr.h"
#include "files/textio.h"
#include "files/xplor.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "mervol/textcheck.h"
#include "mervol/params.h"
#include "model/skipnote.h"
#include "model/telvadata.h"

void read_distances(std::istream& in, const std::string& file, int mode, bool upper) {
  Telvadata& t = telvadata;
  const int old = t.ndco;
  getdco(in, mode);
  if (haverr()) return;
  if (!upper)
    for (int i = old + 1; i <= t.ndco; ++i) t.dco(i) = -t.dco(i);
  int base = old;
  // A file whose every restraint was passed over stores nothing: the list
  // is kept, as the other readers keep theirs, not emptied.
  const bool none = t.ndco == old && skipnote::total() > 0;
  int held = 0;
  if (none)
    for (int i = 1; i <= old; ++i) held += t.indco(i) > 0 && (upper ? t.dco(i) >= 0.0 : t.dco(i) < 0.0);
  if (!option("append") && !none) {
    // Keep the whole groups of the other kind, in order, then the new ones.
    int n = 0;
    for (int i = 1; i <= old; ++i)
      if (t.indco(i) > 0 && (upper ? t.dco(i) < 0.0 : t.dco(i) > 0.0))
        for (int k = 0; k < t.indco(i); ++k) copdco(i + k, ++n);
    for (int i = old + 1; i <= t.ndco; ++i) copdco(i, ++n);
    base = n - (t.ndco - old);
    t.ndco = n;
    alodco(t.ndco, 0);
  }
  int r = 0;
  for (int i = base + 1; i <= t.ndco; ++i) r += t.indco(i) > 0;
  putlin(2, "Distance restraint file " + strq(file) + " read, " +
                plural(r, upper ? "upper limit" : "lower limit") + ", " +
                plural(t.ndco - base, "assignment") + ".");
  if (none && held > 0) skipnote::keptall(file, plural(held, upper ? "upper limit" : "lower limit"));
  // The totals walk the whole set: only when they are shown.
  if (inflev() < 4) return;
  int heads = 0, single = 0;
  for (int i = 1; i <= t.ndco; ++i) heads += t.indco(i) > 0, single += t.indco(i) == 1;
  putlin(4, "Total: " + plural(heads, "distance restraint") + ", " + plural(t.ndco, "assignment") + ".");
  putlin(4, "Total: " + plural(single, "unambiguous distance restraint") + ".");
}

void read_angles(std::istream& in, const std::string& file, int mode) {
  Telvadata& t = telvadata;
  const int old = t.naco;
  getaco(in, mode, iparam("type"));
  if (haverr()) return;
  int base = old;
  const bool none = t.naco == old && skipnote::total() > 0;
  if (!option("append") && !none) {
    for (int i = old + 1; i <= t.naco; ++i) copaco(i, i - old);
    t.naco -= old;
    base = 0;
    aloaco(t.naco, 0);
  }
  std::vector<bool> marked(size_t(std::max(t.nd, 0)) + 1, false);
  for (int i = base + 1; i <= t.naco; ++i)
    if (t.iacod(i) >= 1 && t.iacod(i) <= t.nd) marked[size_t(t.iacod(i))] = true;
  int m = 0;
  for (int d = 1; d <= t.nd; ++d) m += marked[size_t(d)];
  putlin(2, "Angle restraint file " + strq(file) + " read, " + plural(t.naco - base, "restraint") +
                " for " + plural(m, "angle") + ".");
  if (none && old > 0) skipnote::keptall(file, plural(old, "angle restraint"));
}

void read_couplings(std::istream& in, const std::string& file, int mode) {
  Telvadata& t = telvadata;
  const int old = t.ncco;
  getcco(in, mode);
  if (haverr()) return;
  int base = old;
  const bool none = t.ncco == old && skipnote::total() > 0;
  if (!option("append") && !none) {
    for (int i = old + 1; i <= t.ncco; ++i) copcco(i, i - old);
    t.ncco -= old;
    base = 0;
    alocco(t.ncco, 0);
  }
  putlin(2, "Coupling constants file " + strq(file) + " read, " + plural(t.ncco - base, "coupling") + ".");
  if (none && old > 0) skipnote::keptall(file, plural(old, "coupling"));
}

namespace {

// A comma- or blank-separated list of words of at most `wlen` characters.
std::vector<std::string> list_words(std::string text, int wlen) {
  for (char& c : text)
    if (c == ',') c = ' ';
  return textio::split(text, 50, wlen);
}

// The chains that segids given without offsets stand for, on a molecule
// taken from a PDB file by chains: the first segid the first chain and so
// on. A segid that is the letter of another chain would name that chain in
// a table, so it is refused rather than swapped. False, with the error, when
// they do not fit; true with `segchain` empty on a molecule without chains.
bool segment_chains(const std::vector<std::string>& segids, std::string& segchain) {
  const std::string chains = xplor_chains();
  if (chains.empty()) return true;
  std::string listed;
  for (size_t k = 0; k < chains.size(); ++k)
    listed += (k == 0 ? "" : k + 1 == chains.size() ? " and " : ", ") + std::string(1, chains[k]);
  if (segids.size() > chains.size()) {
    errmsg("segids= names " + plural(int(segids.size()), "segment") + ", but the molecule has " +
           plural(int(chains.size()), "chain") + " (" + listed + ").@/Give one segid per chain, in the order of the "
           "chains, or add segoffsets=.");
    return false;
  }
  for (size_t k = 0; k < segids.size(); ++k) {
    const std::string id = textio::upper(textio::rtrim(segids[k]));
    if (id.size() == 1 && chains.find(id[0]) != std::string::npos && id[0] != chains[k]) {
      errmsg("Segid " + strq(id) + " stands in place " + intp(int(k) + 1) + " of segids=, which is chain " +
             strp(std::string(1, chains[k])) + ".@/List the segids in the order of the chains (" + listed +
             "), or leave segids= out to take each segid as the chain of its letter.");
      return false;
    }
    segchain += chains[k];
  }
  return true;
}

}  // namespace

void read_xplor(std::istream& in, const std::string& file, int mode) {
  std::vector<std::string> segids = list_words(getpar("segids"), 5);
  std::vector<std::string> offwords = list_words(getpar("segoffsets"), 20);
  std::string segchain;
  if (!segids.empty() && offwords.empty() && !segment_chains(segids, segchain)) return;
  if (segids.size() != offwords.size() && segchain.empty()) {
    errmsg("Inconsistent segment id/offset declaration.@/segids= names " + plural(int(segids.size()), "segment") +
           " and segoffsets= " + plural(int(offwords.size()), "offset") + ": give one offset per segment.");
    return;
  }
  std::vector<int> offsets;
  for (const std::string& w : offwords) {
    int v = 0;
    if (!textio::readintbn(w, v)) {
      errmsg("Illegal segment offset " + strq(w) + ".");
      return;
    }
    offsets.push_back(v);
  }
  int d = 0, g = 0;
  getxpl(in, option("append"), mode, segids, offsets, int(segids.size()), d, g, segchain);
  if (haverr()) return;
  // A file of which no line is a statement is refused, as a file of another
  // kind is by the other readers; one of comments alone reads as empty.
  bool data = false;
  if (d == 0 && g == 0 && !xplor_statements(in, data) && data) {
    textcheck::told();
    const std::string like = textcheck::looks(0);
    errmsg("No restraint read from " + strq(file) + ": no line begins an assign statement." +
           (like.empty() ? "" : "@/" + strp(like)));
    return;
  }
  std::string head = "XPLOR restraint file " + strq(file) + " read, ";
  // The distance records read are assignments: a restraint with a lower
  // bound besides its upper one is an upper and a lower limit, and "or"
  // lines add assignments to one limit. Said as read upl and write upl say
  // it, so that the counts are those of the lists written.
  const Telvadata& t = telvadata;
  int upper = 0, lower = 0;
  for (int i = t.ndco - d + 1; i <= t.ndco; ++i)
    if (t.indco(i) > 0) (t.dco(i) < 0.0 ? lower : upper) += 1;
  auto limits = [&] {
    return plural(upper, "upper limit") + ", " + plural(lower, "lower limit") + ", " + plural(d, "assignment");
  };
  if (d == 0 && g > 0)
    putlin(2, head + plural(g, "angle restraint") + ".");
  else if (d > 0 && g == 0)
    putlin(2, head + limits() + ".");
  else if (d > 0)
    putlin(2, head + limits() + " and " + plural(g, "angle restraint") + ".");
  else
    putlin(2, head + intp(d) + " distance and " + plural(g, "angle restraint") + ".");
  // Nothing stored: the restraints held stay, said so that they are not
  // taken for the table's.
  if (d == 0 && g == 0 && skipnote::total() > 0) {
    int dist = 0;
    for (int i = 1; i <= t.ndco; ++i) dist += t.indco(i) > 0;
    if (dist + t.naco > 0)
      skipnote::keptall(file, plural(dist, "distance restraint") + " and " + plural(t.naco, "angle restraint"));
  }
}
