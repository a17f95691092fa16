// Merging the results of several runs (putthreadstogether): the labelling files
// base1..baseN are scored and the ten best distinct labellings kept.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "labelling/intset.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "labelling/unslotted.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"

namespace {

constexpr int kMaxRuns = 999;    // run numbers have 3 digits
constexpr int kBest = 10;

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

namespace uniquepairs {

namespace {

// Ranking value of a labelling: its score (all weights 1) times 100, cut to
// an integer, times the number of distinct values of its 21 by 21 code matrix.
int rankkey(schedule& sch, const occmat& uniqs) {
  fillschednrs(sch, uniqs);
  double score = scoreschedule(sch, 1.0, 1.0, 1.0, uniqs);
  return (int)(score * 100.0) * countschednrs(sch);
}

// What became of one run file.
enum class Run { kRead, kMissing, kDamaged };

// Reads run file f and turns its labellings into its ten candidates: the
// labellings the file holds, then empty ones for those it lacks. A file that
// does not exist adds no candidate (kMissing); one that exists but does not
// read whole adds none either (kDamaged, its fault reported). `held` counts
// the labellings with entries the file gave. The stored labellings are not
// touched.
Run collectrun(const std::string& base, int count, int f, const occmat& uniqs,
                std::vector<schedule>& cand, std::vector<int>& keys, int& held) {
  plain::Line().s("number'").s("'count").i(count).s("base filename").s(base).s("Filnr:").i(f).put();
  std::string run = std::to_string(f);
  run.resize(3, ' ');
  plain::Line().s("number converted to string'").s(run).s("'").put();
  std::string name = base + rtrim(run);
  putlin(2, "collecting file" + strp(name));
  plain::line(name);
  chknam(name);
  // A missing run (one that did not end, or was not made) adds nothing, and
  // the merge goes on over the others: said, as no error.
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) {
    putlin(2, "Run file " + strq(name) + " is missing: it adds nothing.");
    return Run::kMissing;
  }
  labelfile file;
  if (!parse_labeling_file(name, file)) {
    errmsg("Run file " + strq(name) + " cannot be read; the stored labellings are kept.");
    return Run::kDamaged;
  }
  plain::line("file opened");
  for (const std::vector<labentry>& l : file.labellings) held += l.empty() ? 0 : 1;
  static schedule test;
  for (int k = 1; k <= kLabCount; ++k) {
    static const std::vector<labentry> none;
    const std::vector<labentry>& l = k <= (int)file.labellings.size() ? file.labellings[k - 1] : none;
    int missed = placeentries(test, (int)l.size(), [&](int i, int& fr, int& en, int& c) {
      fr = l[i - 1].front;
      en = l[i - 1].end;
      c = l[i - 1].code;
    });
    if (missed > 0)
      wrnmsg("Labelling " + intp(k) + " of file " + strq(name) + ": a sample holds at most " +
             intp(kSelMax) + " pairs; entries left out of a full sample: " + intp(missed) + ".");
    keys.push_back(rankkey(test, uniqs));
    cand.push_back(test);
  }
  return Run::kRead;
}

}  // namespace

void collectresults(const std::string& basename, int count) {
  std::string base = rtrim(basename);
  if (count < 1 || count > kMaxRuns) {
    errmsg("The number of runs must lie between 1 and " + intp(kMaxRuns) + ", not " + intp(count) + ".");
    return;
  }
  selection pairs;
  occmat uniqs(21);
  std::string ban;
  initdata(pairs, uniqs, ban, 1);
  std::vector<schedule> cand;
  cand.reserve((std::size_t)count * kLabCount);
  plain::Line().i(0).put();
  std::vector<int> keys;
  keys.reserve((std::size_t)count * kLabCount);
  plain::Line().i(0).put();
  std::vector<int> order;
  plain::Line().i(0).put();
  std::vector<schedule> best(kBest);
  plain::Line().i(0).put();
  int read = 0, held = 0;
  // A damaged run file refuses the whole merge: its labellings would be
  // missing from the result without a trace.
  for (int f = 1; f <= count; ++f) {
    const Run r = collectrun(base, count, f, uniqs, cand, keys, held);
    if (r == Run::kDamaged) return;
    read += r == Run::kRead ? 1 : 0;
  }
  // Nothing to merge: the labellings in memory are kept, not replaced by
  // empty ones. Run files that were read but hold no labelling (empty
  // files, terminator lines only) give nothing to merge either.
  if (read == 0) {
    errmsg("No run file of the base name " + strq(base) + " could be read; the stored labellings are kept.");
    return;
  }
  if (held == 0) {
    errmsg("The run files of the base name " + strq(base) +
           " hold no labelling; the stored labellings are kept.");
    return;
  }
  int n = (int)cand.size();
  order.resize(n);
  for (int c = 1; c <= n; ++c) order[c - 1] = c;
  lab_utils::sortthispls(order.data(), keys.data(), n, false);

  mset::intset taken;
  mset::initset(taken);
  int nbest = 0;
  for (int i = 0; i < n && nbest < kBest; ++i) {
    schedule& c = cand[order[i] - 1];
    outputsequence_with_label(c, uniqs);
    int fp = fingerprintschedule(c);
    if (mset::setfindpos(taken, fp) >= 1) continue;
    mset::setaddnode(taken, fp);
    copyschedule(c, best[nbest++]);
  }
  mset::destroyset(taken);
  // export_pairs sets the size only when it stores an entry: an empty best
  // labelling, and every slot beyond the distinct candidates, stays empty.
  for (int k = 1; k <= kLabCount; ++k) {
    lab_labeldata.ilabelsize[k] = 0;
    if (k <= nbest) export_pairs(best[k - 1], uniqs, k);
  }
  outputsequence_with_label_multiple(best.data(), uniqs, 5);
}

}  // namespace uniquepairs

void putthreadstogether(Words& par, int& count, int /*len*/) {
  params(par, count, "count=@i=1 filename=*=NO");
  int runs = iparam("count");
  std::string base = getpar("filename");
  if (haverr()) return;  // the values are undefined after an option fault
  uniquepairs::collectresults(base, runs);
}
