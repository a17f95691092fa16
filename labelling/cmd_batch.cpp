// The batch of pairs waiting to be added to a labelling (addpairtobatch,
// showbatch, remove_unused_pairs) and addbatch, which places the batch pairs
// into labelling 1 order by order and keeps the best result as labelling 3.
#include <string>

#include "labelling/commands.h"
#include "labelling/labcmds.h"
#include "labelling/labeldata.h"
#include "labelling/perm.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "mervol/outfile.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"
#include "model/quantities.h"

using uniquepairs::occmat;
using uniquepairs::schedule;
using uniquepairs::selection;

namespace {

constexpr int kOrderRoom = 100;   // batch pairs that addbatch takes into account
constexpr int kMaxCode = 1024;    // codes tried for one pair
const char kBestFile[] = "best.sched";

// Pair list and occurrence matrix from the sequence: once with the engine's
// report, then silently; the second build is the one the caller uses.
void buildpairs(selection& pairs, occmat& uniqs, int multipair) {
  std::string ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, multipair, true);
  ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, multipair, false);
  if (pairs.count < 2) plain::line("Not enough unique pairs to make sense");
}

int filledsamples(const schedule& sch) {
  int n = 0;
  for (int s = 1; s <= uniquepairs::kSamples; ++s)
    if (sch.sample[s].count > 0) ++n;
  return n;
}

// True when a sample of the code has no room for one more pair.
bool fullsample(const schedule& sch, int code) {
  for (int s = 1; s <= uniquepairs::kSamples; ++s)
    if ((((unsigned)code >> (s - 1)) & 1u) && sch.sample[s].count >= uniquepairs::kSelMax) return true;
  return false;
}

// Places the batch pairs in the given order, each with the smallest code that
// keeps the schedule within the allowed duplicates and whose samples all have
// room for it; a pair without such a code is left out. `test` ends as the
// schedule after the last placement.
void placebatch(const selection& batch, const int* order, int n, const uniquepairs::dupesmat& allowed,
                const occmat& uniqs, schedule& test, schedule& accepted) {
  for (int p = 1; p <= n; ++p) {
    int k = order[p - 1];
    for (int c = 1; c <= kMaxCode; ++c) {
      if (fullsample(test, c)) continue;
      uniquepairs::addtoschedule(test, batch.front[k], batch.end[k], c);
      uniquepairs::fillschednrs(test, uniqs);
      int clashes = 0;
      uniquepairs::checkschedule(test, clashes, allowed, uniqs);
      if (clashes == 0) {
        uniquepairs::copyschedule(test, accepted);
        break;
      }
      uniquepairs::copyschedule(accepted, test);
    }
  }
}

// The batch takes only pairs of residue types of the library.
bool typenumber(int t) {
  if (t >= 1 && t <= telvadata.naa) return true;
  errmsg("Illegal residue type " + intp(t) + ".");
  return false;
}

}  // namespace

bool add_to_batch(int& front, int& end) {
  LabLabeldata& d = lab_labeldata;
  if (d.ibatchsize >= kLabBatch) {
    errmsg("The batch is full: it holds at most " + intp(kLabBatch) + " pairs.");
    return false;
  }
  d.ibatchsize += 1;
  d.ibatch_front[d.ibatchsize] = front;
  d.ibatch_end[d.ibatchsize] = end;
  return true;
}

void batch_editpair(Words& par, int& count, int /*len*/) {
  params(par, count, "front=@i=1 rear=@i=1 cluster=@i=1");
}

void addpairtobatch(Words& par, int& count, int /*len*/) {
  params(par, count, "front=@i=1 rear=@i=1 cluster=@i=1");
  // After a parse error the values are those of an earlier command.
  if (haverr()) return;
  int front = iparam("front"), rear = iparam("rear");
  if (!typenumber(front) || !typenumber(rear)) return;
  add_to_batch(front, rear);
}

void showbatch(Words&, int&, int) {
  const LabLabeldata& d = lab_labeldata;
  for (int k = 1; k <= d.ibatchsize; ++k) plain::Line().i(d.ibatch_front[k]).i(d.ibatch_end[k]).put();
  plain::Line().s("number of pairs in batch:").i(d.ibatchsize).put();
}

void remove_unused_pairs(Words&, int&, int) {
  static selection pairs;
  occmat uniqs(50);
  buildpairs(pairs, uniqs, 1);
  const LabLabeldata& d = lab_labeldata;
  int size = d.ilabelsize[1];
  plain::Line().r(0.0).put();
  for (int i = 1; i <= pairs.count; ++i) plain::Line().i(pairs.front[i]).i(pairs.end[i]).put();
  plain::line("telvadaa");
  for (int k = 1; k <= size; ++k) plain::Line().i(d.ias_front(k, 1)).i(d.ias_end(k, 1)).put();
  bool full = false;
  for (int i = 1; i <= pairs.count; ++i) {
    plain::Line().s("index:").i(i).put();
    int f = pairs.front[i], e = pairs.end[i];
    bool found = false;
    for (int k = 1; k <= size; ++k)
      if (d.ias_front(k, 1) == f && d.ias_end(k, 1) == e) {
        plain::Line().s("-found pair : ").i(f).i(e).put();
        found = true;
      }
    if (!found) {
      plain::Line().s("+pair ").i(f).i(e).put();
      // A full batch is said once; the pairs after it are only listed.
      if (!full) full = !add_to_batch(f, e);
    }
  }
}

void addbatch(Words& par, int& count, int /*len*/) {
  static schedule start, test, accepted;
  static selection pairs, batch;
  params(par, count, "front=@i=1 rear=@i=1 multipair=@i=1 dupes=" + quantity::optionint(quantity::kDuplicates) + "=1 max=@i=0 random");
  // After a parse error `max` and `multipair` are undefined: storing
  // labelling 3 and best.sched from them would replace a result unasked.
  if (haverr()) return;
  // Every better order is written to best.sched: a file that cannot be
  // written refuses the command before labelling 3 or the random sequence
  // changes.
  if (OutFile probe; !probe.open(kBestFile, false)) {
    errmsg("Cannot open labelling file " + strq(kBestFile) + " for writing.");
    return;
  }
  iparam("front");
  iparam("rear");
  int multipair = iparam("multipair");
  int maxpasses = iparam("max");
  bool random = option("random");
  const LabLabeldata& d = lab_labeldata;
  uniquepairs::dupesmat allowed = d.iallowed_dupes;

  occmat uniqs(50);
  std::string ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, multipair, true);
  uniquepairs::initdata(pairs, uniqs, ban, multipair);
  uniquepairs::import_pairs(1, start);
  // Coded from the start, so that a pass that places nothing scores the
  // labelling itself rather than an uncoded copy.
  uniquepairs::fillschednrs(start, uniqs);

  int n = d.ibatchsize;
  if (n > kOrderRoom) {
    wrnmsg("Only the first " + intp(kOrderRoom) + " pairs of the batch are added.");
    n = kOrderRoom;
  }
  uniquepairs::initselection(batch);
  for (int k = 1; k <= n; ++k) {
    batch.front[k] = d.ibatch_front[k];
    batch.end[k] = d.ibatch_end[k];
  }
  batch.count = n;
  int order[kOrderRoom];
  for (int k = 0; k < kOrderRoom; ++k) order[k] = k + 1;

  int best = -50000;
  int more = 1;
  do {
    uniquepairs::copyschedule(start, test);
    uniquepairs::copyschedule(start, accepted);
    if (random) {
      rperm(order, n);
      // Random orders end through the pass limit (one pass without one).
      more = maxpasses >= 1 ? 1 : 0;
    } else {
      lpg(n, order, more);
    }
    if (n < 3) more = 0;
    if (maxpasses == 1) {
      more = 0;
      maxpasses = 0;
    } else if (maxpasses > 1) {
      maxpasses -= 1;
    }
    placebatch(batch, order, n, allowed, uniqs, test, accepted);
    double score = uniquepairs::scoreschedule(test, 1.0, 1.0, 1.0, uniqs);
    if (score > best) {
      plain::Line().i(filledsamples(test)).i(best).r(score).put();
      uniquepairs::outputschedule(test, uniqs);
      lab_labeldata.ilabelsize[3] = 0;
      uniquepairs::export_pairs(test, uniqs, 3);
      uniquepairs::write_labeling_to_disk(kBestFile, 3);
      best = (int)score;
    }
  } while (more != 0);
}
