// The schedule search behind the duomark command: pair list, greedy start,
// passes by the chosen strategy, the ring of accepted schedules and its
// storing as labellings 1 to 10.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "labelling/fastcodes.h"
#include "labelling/intset.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/numutil.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

namespace uniquepairs {

namespace {

constexpr int kRing = 10;
constexpr int kFullMask = 1048575;
constexpr int kPassLimit = 10000000;
constexpr int kClashLimit = 10000;
const char* kComparisonFile = "wtgtr.sched";

using lab_utils::rtrim;
std::string resname(int t) { return (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : ""; }

const char* strategyline(int v) {
  switch (v) {
    case -1: return "benutze zuf\xC3\xA4llige Permutation, (Parameter -1)";
    case -2: return "Suche systematisch den Raum der Permutationen ab [go pack a lunch!] (Parameter -2)";
    case -4: return "use random permutation of amino acid types (Parameter -4)";
    case -5: return "Generate one single permutation (Parameter -5)  ";
    case -6: return "conflict-optimized permutation of amino acids (Parameter -6)";
    case -7: return " connection-optimized permutation of amino acids (Parameter -7)";
    case -8: return "shuffled connection-optimized permutation of amino acids (Parameter -8)";
    case -9:
      return "shuffled connection-optimized permutation of amino acids, sort downwards (Parameter -9)";
    default: return nullptr;
  }
}

// Strategies that draw a new random order in every pass: a pass with too many
// clashes is retried with the next order instead of being counted.
bool drawsrandomorder(int v) { return v >= 1 || v == -1 || v == -4 || v == -5; }

void printorder(const order_t& a, int n) {
  plain::Line l;
  for (int i = 1; i <= n; ++i) l.i(i <= a.size() ? a[i] : 0);
  l.put();
}

// Peaks of a sample: the pairs of the sequence whose front type carries 13C
// and whose end type carries 15N in it, each type counted once.
int samplepeaks(const selection& smp, const occmat& uniqs) {
  int lim = std::min(uniqs.extent(), kCodeDim);
  uint32_t fmask, emask;
  sampletypes(smp, lim, fmask, emask);
  int peaks = 0;
  for (int f = 1; f <= lim; ++f)
    if (fmask >> f & 1u)
      for (int e = 1; e <= lim; ++e)
        if (emask >> e & 1u) peaks += uniqs(f, e);
  return peaks;
}

// All state of one search.
struct Search {
  int& iterations;
  int mask;
  const dupesmat& allowed;
  int multipair;
  std::string filename;
  double pw, sw, fw;
  int maxpeaks;

  selection pairs, second;
  occmat uniqs{21};
  int n = 0;
  order_t order, colours, cliques, classsizes;
  int aminoptr[kTypes] = {}, aminoptrsum[kTypes] = {};
  schedule greedsched, gensched, myschedule;
  double greedscore = 0.0;
  double best = -50000.0;
  mset::intset fps;
  std::vector<schedule> top = std::vector<schedule>(kRing);
  std::vector<std::vector<labentry>> topentries = std::vector<std::vector<labentry>>(kRing);
  int topscores[kRing] = {}, toppos[kRing] = {};
  int ring = 0;
  int pass = 0;
  bool endafter = false;
  int successor = 0;
  bool aborted = false;  // the search ended on an error: nothing is stored
  bool runfailed = false;  // a write during the search failed: the rest are left to the final one

  Search(int& it, int m, const dupesmat& a, int mp, const std::string& fn, int p, int s, int f,
         int mx)
      : iterations(it), mask(m), allowed(a), multipair(mp), filename(fn), pw(p), sw(s), fw(f),
        maxpeaks(mx) {}

  double score(schedule& sch) { return searchscore(sch, sw, pw, fw, uniqs); }
  bool writefile() const { return filename != "NO"; }

  void conflicts() {
    typearr c;
    getconflictsperaminoacid(uniqs, kTypes, c);
    for (int t = 1; t <= kTypes; ++t) aminoptrsum[t - 1] = c[t];
  }
  typearr conflictarr() const {
    typearr c;
    for (int t = 1; t <= kTypes; ++t) c[t] = aminoptrsum[t - 1];
    return c;
  }
  void printtypes() {
    for (int t = 0; t < kTypes; ++t) plain::Line().i(aminoptr[t]).i(aminoptrsum[t]).put();
  }

  // Returns false when the search ends at once (no pass is built).
  bool successorstep();
  bool readcomparison();
  void cliqueorder();
  // Returns false when the search ends at once.
  bool strategystep(int v);
  void accept(double s);
  void writeown();
  void finish();
  void checkpeaklimit(const schedule& sch, int rank) const;
};

bool Search::successorstep() {
  bool outside = false;
  for (int i = 1; i <= n; ++i) outside = outside || order[i] < 1 || order[i] > kOrderMax;
  if (outside) {
    plain::line("fehler before lpg");
    printorder(order, std::max(kOrderMax, n));
  }
  mset::intset seen;
  mset::initset(seen, std::max(kOrderMax, n));
  for (int i = 1; i <= n; ++i) {
    if (mset::setfindpos(seen, order[i]) > 0) {
      plain::Line().s("Fehler: Duplicate value ").i(order[i]).put();
      break;
    }
    mset::setaddnode(seen, order[i]);
  }
  if (successor == 1) {
    plain::line("pointer reversed");
    printorder(order, n);
    return false;
  }
  order_t before = order;
  lpg(n, &order[1], successor);
  bool bad = false;
  for (int i = 1; i <= n; ++i) bad = bad || order[i] < 1 || order[i] > kOrderMax;
  if (bad) {
    plain::line("fehler AFTER LPG");
    plain::Line l1;
    l1.s("vorher: ");
    for (int i = 1; i <= std::max(kOrderMax, n); ++i) l1.i(before[i]);
    l1.put();
    plain::Line l2;
    l2.s("nachher:");
    for (int i = 1; i <= std::max(kOrderMax, n); ++i) l2.i(order[i]);
    l2.put();
  }
  if (successor == 0) endafter = true;
  return true;
}

bool Search::readcomparison() {
  if (!str_read_labeling_from_disk(kComparisonFile)) return false;
  LabLabeldata& d = lab_labeldata;
  int m = d.ilabelsize[1];
  for (int i = 1; i <= m; ++i)
    plain::Line()
        .s(resname(d.ias_front(i, 1)))
        .s(resname(d.ias_end(i, 1)))
        .s(binarytotext(d.ischedulenr(i, 1)))
        .put();
  std::vector<int> idx(m), codes(m), fr(m), en(m);
  for (int i = 0; i < m; ++i) {
    idx[i] = i;
    codes[i] = d.ischedulenr(i + 1, 1);
    fr[i] = d.ias_front(i + 1, 1);
    en[i] = d.ias_end(i + 1, 1);
  }
  lab_utils::sortthispls(idx.data(), codes.data(), m, true);
  for (int i = 0; i < m; ++i) {
    d.ias_front(i + 1, 1) = fr[idx[i]];
    d.ias_end(i + 1, 1) = en[idx[i]];
    d.ischedulenr(i + 1, 1) = codes[i];
  }
  plain::line("---------------");
  initselection(pairs);
  int mm = std::min(m, kSelMax);
  if (m > kSelMax)
    wrnmsg("The comparison labelling holds " + intp(m) + " entries; the pair list takes the first " +
           intp(kSelMax) + ".");
  for (int i = 1; i <= mm; ++i) {
    pairs.front[i] = d.ias_front(i, 1);
    pairs.end[i] = d.ias_end(i, 1);
    pairs.schednr[i] = d.ischedulenr(i, 1);
  }
  pairs.count = mm;
  n = mm;
  if (order.size() < std::max(kOrderMax, n)) order.v.resize(std::max(kOrderMax, n), 0);
  for (int i = 1; i <= order.size(); ++i) order[i] = i <= n ? i : 0;
  for (int i = 1; i <= n; ++i)
    plain::Line()
        .s(resname(pairs.front[i]))
        .s(resname(pairs.end[i]))
        .s(binarytotext(pairs.schednr[i]))
        .i(i)
        .put();
  return true;
}

void Search::cliqueorder() {
  findcliques(uniqs, pairs, multipair, cliques, order);
  for (int i = 1; i <= n; ++i) plain::Line().i(order[i]).i(cliques[i]).put();
  lab_utils::sort_by_kardinality(cliques, order, n, classsizes);
  plain::line("Card(i) and clique");
  for (int i = 1; i <= n; ++i) {
    int p = order[i];
    plain::Line()
        .i(p)
        .i(classsizes[i])
        .i(cliques[i])
        .s(resname(pairs.front[p]))
        .s(resname(pairs.end[p]))
        .put();
  }
  int m = 0;
  for (int i = 1; i <= std::min(10, n); ++i) m += classsizes[i];
  n = std::min(m, n);
  pairs.count = n;
  plain::Line().s("benutze die ersten ").i(n).s("Paare").put();
  iterations = -2;
}

bool Search::strategystep(int v) {
  if (v >= 1) {
    iterations = v - 1;
    for (int k = 0; k < 10; ++k) {
      double r1 = urand2(), r2 = urand2();
      int a = 1 + (int)(r1 * n), b = 1 + (int)(r2 * n);
      std::swap(order[a], order[b]);
    }
    return true;
  }
  switch (v) {
    case 0: endafter = true; break;
    case -1: rperm(&order[1], n); break;
    case -2: return successorstep();
    case -4:
      rperm(aminoptr, kTypes);
      shuffleaminoacids(pairs, aminoptr, kTypes, order);
      break;
    case -5:
      rperm(&order[1], n);
      endafter = true;
      break;
    case -6:
      conflicts();
      printtypes();
      lab_utils::sortthispls(aminoptr, aminoptrsum, kTypes, true);
      printtypes();
      shuffleaminoacids(pairs, aminoptr, kTypes, order);
      endafter = true;
      break;
    case -7:
    case -8:
    case -9: {
      conflicts();
      typearr c = conflictarr();
      sortpairsbyconflicts(pairs, order, c, v != -9);
      if (v == -7) {
        endafter = true;
      } else {
        int more = 0;
        lpg(n, &order[1], more);
        if (more == 0) endafter = true;
      }
      break;
    }
    case -10:
    case -12:
      vertex_color_suggest(pairs, order, colours, uniqs);
      if (v == -12) plain::Line().s("anzahl benutzte paare:").i(n).put();
      endafter = true;
      break;
    case -11:
      vertex_color_suggest(pairs, order, colours, uniqs);
      iterations = 1000000;
      break;
    case -14:
      if (!readcomparison()) {
        aborted = true;
        return false;
      }
      endafter = true;
      break;
    case -15:
      plain::line("Number of cliques found:");
      vertex_color_suggest(pairs, order, colours, uniqs);
      uniqs.fill(10);
      vertex_color_suggest(pairs, order, colours, uniqs);
      stopit(0);
    case -16:
      cliqueorder();
      break;
    case -17: {
      std::array<bool, 40> flags{};
      recursive_enumeration(flags, 1);
      stopit(0);
    }
    case -19:
      output_sat(uniqs);
    default: break;  // -3, -13, -18 and below -19: order unchanged
  }
  return true;
}

void Search::accept(double s) {
  best = s;
  int fp = fingerprintschedule(myschedule);
  if (mset::setfindpos(fps, fp) < 0) {
    mset::setaddnode(fps, fp);
    ring = ring % kRing + 1;
    topscores[ring - 1] = (int)(100.0 * best);
    copyschedule(myschedule, top[ring - 1]);
    if (writefile() && !runfailed) {
      topentries[ring - 1] = schedule_entries(top[ring - 1], uniqs);
      writeown();
    }
  }
}

// The file written while the search runs holds the search's own results so
// far, ranked as they will be stored, and nothing else: the labellings stored
// before the search are not its results. It changes only when the ring does.
// A file that cannot be written is reported once; the final write tries again.
void Search::writeown() {
  int pos[kRing], scores[kRing];
  std::copy(toppos, toppos + kRing, pos);
  std::copy(topscores, topscores + kRing, scores);
  lab_utils::sortthispls(pos, scores, kRing, false);
  labelfile file;
  for (int i = 0; i < kRing; ++i)
    if (scores[i] != 0) file.labellings.push_back(topentries[pos[i] - 1]);
  if (!write_labelfile(filename, file)) runfailed = true;
}

// The greedy start schedule is built without the peak limit and is kept
// when no built schedule scores better: a stored result above the limit is
// said, naming the limit and its fullest sample.
void Search::checkpeaklimit(const schedule& sch, int rank) const {
  if (maxpeaks == 999) return;
  int most = 0;
  for (int s = 1; s <= std::min(sch.nsample, kSamples); ++s)
    most = std::max(most, samplepeaks(sch.sample[s], uniqs));
  if (most > maxpeaks)
    wrnmsg("Labelling " + intp(rank) + " exceeds the peak limit maxpeaks=" + intp(maxpeaks) +
           ": a sample gives " + intp(most) + " peaks.");
}

void Search::finish() {
  lab_utils::sortthispls(toppos, topscores, kRing, false);
  int rank = 0;
  std::vector<int> stored;
  for (int i = 0; i < kRing; ++i) {
    if (topscores[i] == 0) continue;
    ++rank;
    export_pairs(top[toppos[i] - 1], uniqs, rank);
    stored.push_back(toppos[i] - 1);
  }
  if (writefile()) write_labeling_to_disk(filename, 0);
  // The labelling shown is rank 1, the one stored as labelling 1 (of equal
  // scores the ranking's first, not the last pass's); the last pass's when
  // none was kept.
  outputsequence_with_label(stored.empty() ? myschedule : top[stored[0]], uniqs);
  for (size_t k = 0; k < stored.size(); ++k) checkpeaklimit(top[stored[k]], (int)k + 1);
}

}  // namespace

void itime(int& hour, int& minute, int& second) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec;
}

void timethis() {
  int h, m, s;
  itime(h, m, s);
  plain::Line().s("Time:(hms)").i(h).i(m).i(s).put();
}

void fingerprint(const int* a, int m) {
  uint32_t sum = 0;
  for (int i = 1; i <= m; ++i) sum += (uint32_t)i * (uint32_t)a[i - 1];
  plain::Line().i((int32_t)sum).put();
}

float log2(float x) { return std::log(x) / 0.6931472f; }

int range_choose() { return 0; }

void optimipairs(int& iterations, int mask, const dupesmat& allowed, int multipair, int seed,
                 const std::string& filename, int /*constant*/, float /*accept_prob*/, bool noban,
                 int priceweight, int scoreweight, int fillweight, int maxpeaks) {
  // "1": every routine in its straightforward form; "passes": only the
  // passes (builder and score), so that they can be timed against the
  // incremental ones without the cost of a straightforward greedy start.
  std::string plainmode = ugtenv("DUOMARK_STRAIGHTFORWARD");
  straightforward = plainmode == "1";
  std::string name = rtrim(filename);
  if (name.find_first_not_of(' ') == std::string::npos) name = "NO";
  Search S(iterations, mask, allowed, multipair, name, priceweight, scoreweight, fillweight,
           maxpeaks);

  lab_utils::initnodespace(nodespace);
  datapoolsize = 0;
  treeopt = false;
  datapool_prepare();
  // The search depends on its seed alone: both generators start as in a new
  // process, and the caller's random sequence goes on afterwards as if the
  // search had not run.
  FreshRandom fresh;
  int idum = seedneg(seed);
  ran1(idum);
  initselection(S.pairs);
  initselection(S.second);
  for (int k = 0; k < kRing; ++k) {
    initschedule(S.top[k]);
    S.topscores[k] = 0;
    S.toppos[k] = k + 1;
  }
  initschedule(S.myschedule);
  std::string ban = noban ? "4,3,8,7,16" : "";
  S.uniqs.fill(0);
  // A pair list beyond its capacity has been reported: searching with a cut
  // list would present partial results as the design of the whole sequence.
  if (!annotatepairs(S.pairs, S.uniqs, ban, multipair, true)) {
    datapool_release();
    return;
  }
  S.n = S.pairs.count;
  if (S.n < 2) {
    plain::line("Not enough unique pairs to make sense");
    datapool_release();
    return;
  }
  fast::scorecontext().build();
  int len = std::max(kOrderMax, S.n);
  S.order.assign(len, 0);
  S.colours.assign(len, 0);
  for (int i = 1; i <= S.n; ++i) S.order[i] = i;
  for (int t = 0; t < kTypes; ++t) S.aminoptr[t] = t + 1, S.aminoptrsum[t] = 0;
  mset::initset(S.fps, 100);
  if (mask != kFullMask) plain::Line().s("cutoff was chosen:").i(mask).put();
  S.cliques.assign(S.n, 0);
  S.classsizes.assign(S.n, 0);

  initschedule(S.greedsched);
  rperm(&S.order[1], S.n);
  add_greedy(S.greedsched, S.pairs, S.order, mask, S.uniqs, S.sw, S.pw, S.fw);
  S.greedscore = S.score(S.greedsched);
  copyschedule(S.greedsched, S.myschedule);
  fillschednrs(S.greedsched, S.uniqs);
  if (const char* line = strategyline(iterations); line && iterations != -3) plain::line(line);
  if (plainmode == "passes") straightforward = true;

  while (true) {
    int v = iterations;
    if (!S.strategystep(v)) break;
    for (int i = S.n + 1; i <= S.order.size(); ++i) S.order[i] = 0;
    // The built schedule only ever has entries appended (its code matrix is
    // rewritten whole), so clearing the entries in use empties it.
    resetschedule(S.gensched);
    generate_anotherlabeling(S.pairs, S.uniqs, S.order, S.gensched, mask, allowed, maxpeaks, true,
                             true);
    double g = S.score(S.gensched);
    // The copy's code matrix is already the one fillschednrs would make (the
    // score recomputed the built one; the greedy one was filled at the start)
    // and its score is the one just computed.
    bool built = g > S.greedscore;
    copyschedule(built ? S.gensched : S.greedsched, S.myschedule);
    int c = 0;
    checkschedule(S.myschedule, c, allowed, S.uniqs);
    if (c > kClashLimit) {
      if (drawsrandomorder(v)) continue;
    } else {
      double s = built ? g : S.greedscore;
      if (s / (double)c >= S.best) S.accept(s);
    }
    if (S.endafter) break;
    ++S.pass;
    if (S.pass % 1000 == 0) {
      int h, m, sec;
      itime(h, m, sec);
      plain::Line()
          .s("iterations so far")
          .i(S.pass)
          .s("Time:(hms)")
          .i(h)
          .i(m)
          .i(sec)
          .r(S.best)
          .put();
    }
    if (S.pass % 10000 == 0) rperm(&S.order[1], S.n);
    if (S.pass > kPassLimit) break;
  }
  if (!S.aborted) S.finish();
  if (S.fps.dropped > 0)
    plain::line(std::to_string(S.fps.dropped) + " fingerprints did not fit into the set of " +
                std::to_string(S.fps.capacity) + ".");
  datapool_release();
}

}  // namespace uniquepairs
