// Reports on stored labelling 1: its scores (scorethis), the codes still free
// for one more pair (showwhatsleft) and the pairs that a fully labelled
// sample would add (makefulllabeled).
#include <string>

#include "labelling/commands.h"
#include "labelling/intset.h"
#include "labelling/labcmds.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

using uniquepairs::occmat;
using uniquepairs::schedule;
using uniquepairs::selection;

namespace {

constexpr int kMaxCode = 1024;

std::string resname5(int t) {
  std::string n = (t >= 1 && t <= telvadata.naa) ? telvadata.aanam(t) : std::string();
  n.resize(5, ' ');
  return n;
}

// The first ten samples of a code as "X" and "_".
std::string pattern10(int code) { return uniquepairs::binarytotext(code).substr(0, 10); }

bool typenumber(int t) {
  if (t >= 1 && t <= telvadata.naa) return true;
  errmsg("Illegal residue type " + intp(t) + ".");
  return false;
}

}  // namespace

void scorethis(Words&, int&, int) {
  static schedule sch;
  static selection pairs;
  occmat uniqs(50);
  uniquepairs::import_pairs(1, sch);
  std::string ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, 1, false);
  if (pairs.count < 2) plain::line("Not enough unique pairs to make sense");
  uniquepairs::fillschednrs(sch, uniqs);
  plain::Line().r(uniquepairs::scoreschedule(sch, 1.0, 1.0, 1.0, uniqs)).put();
  plain::Line().r(uniquepairs::getclassscore(sch)).put();
}

void showwhatsleft(Words& par, int& count, int /*len*/) {
  static schedule base, test;
  static selection pairs;
  params(par, count, "front=@i=1 rear=@i=1 multipair=@i=1");
  // After a parse error the values are those of an earlier command.
  if (haverr()) return;
  int front = iparam("front"), rear = iparam("rear"), multipair = iparam("multipair");
  uniquepairs::dupesmat allowed = lab_labeldata.iallowed_dupes;
  // The pair's residue names are printed: refuse types the library lacks.
  if (!typenumber(front) || !typenumber(rear)) return;
  occmat uniqs(50);
  std::string ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, multipair, true);
  ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, multipair, false);
  if (pairs.count < 2) plain::line("Not enough unique pairs to make sense");
  uniquepairs::import_pairs(1, base);
  uniquepairs::fillschednrs(base, uniqs);
  int clashes = 0;
  uniquepairs::checkschedule(base, clashes, allowed, uniqs);
  plain::Line().s("starting, ").i(clashes).s("dupes ").put();
  for (int c = 1; c <= kMaxCode; ++c) {
    uniquepairs::copyschedule(base, test);
    uniquepairs::addtoschedule(test, front, rear, c);
    uniquepairs::fillschednrs(test, uniqs);
    uniquepairs::checkschedule(test, clashes, allowed, uniqs);
    if (clashes <= 0)
      plain::Line().s("in sched ").s(pattern10(c)).s(" passt noch  ").s(resname5(front)).s(resname5(rear))
          .s("mit ").i(clashes).s("duplicates (").i(c).s(")").put();
  }
}

void makefulllabeled(Words& par, int& count, int /*len*/) {
  static schedule sch;
  static selection pairs, smp;
  params(par, count, "sample=@i=1 rank=@i=1 N15 C13 doit");
  // After a parse error `sample` is that of an earlier command, and the
  // command would fill the batch from the wrong sample.
  if (haverr()) return;
  int sample = iparam("sample");
  plain::Line().s("sample ").i(sample).put();
  if (!lab_utils::samplenumber(sample)) return;
  occmat uniqs(50);
  std::string ban;
  uniquepairs::annotatepairs(pairs, uniqs, ban, 1, true);
  uniquepairs::initdata(pairs, uniqs, ban, 1);
  uniquepairs::import_pairs(1, sch);
  uniquepairs::fillschednrs(sch, uniqs);
  uniquepairs::copyselection(sch.sample[sample], smp);
  int n = smp.count;
  if (n < 1) return;
  auto code = [&](int f, int e) {
    return (f >= 1 && f <= uniquepairs::kCodeDim && e >= 1 && e <= uniquepairs::kCodeDim) ? sch.code(f, e) : 0;
  };
  mset::intset seen;
  mset::initset(seen);
  int bit = 1 << (sample - 1);
  bool full = false;
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k) {
      int e = smp.end[j], f = smp.front[k];
      int old = code(e, f);
      if (mset::setfindpos(seen, old) > 0) continue;
      mset::setaddnode(seen, old);
      int now = old | bit;
      int pa = 0, pb = 0;
      for (int b = 1; b <= uniquepairs::kCodeDim; ++b)
        for (int a = 1; a <= uniquepairs::kCodeDim; ++a)
          if (sch.code(a, b) == now) {
            pa = a;
            pb = b;
          }
      plain::Line line;
      line.s(resname5(e)).s(resname5(f)).s("U:").i(uniqs.at(e, f)).s("Akt:").i(old).s("(").s(pattern10(old))
          .s(")").s(":").i(now).s("(").s(pattern10(now)).s(")");
      bool self = pa == e && pb == f;
      if (!self && pa != 0) line.s(resname5(pa)).s(resname5(pb));
      if (!self && pa == 0) line.s("none");
      line.put();
      // The new pair keeps a code of its own: offer it to the batch.
      if ((self || pa == 0) && !full) {
        int bf = e, be = f;
        full = !add_to_batch(bf, be);
      }
    }
  mset::destroyset(seen);
}
