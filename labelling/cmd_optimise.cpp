// Labellings derived by the commands: graph colouring of the pair list into
// labelling 4 (create_color) and the thinning of labelling 1's codes into
// labelling 2 (optimiselabeling).
#include <algorithm>
#include <string>

#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/quantities.h"

using uniquepairs::occmat;
using uniquepairs::schedule;
using uniquepairs::selection;

namespace {

constexpr int kColourRoom = 150;  // pairs the colouring arrays hold
constexpr int kMaxColour = 30;    // largest colour whose sample code fits

void printarray(const uniquepairs::order_t& a) {
  plain::Line line;
  for (int i = 1; i <= kColourRoom; ++i) line.i(i <= a.size() ? a[i] : 0);
  line.put();
}

bool bitset(int code, int s) { return ((unsigned)code >> (s - 1)) & 1u; }

}  // namespace

void create_color_schedule(Words& par, int& count, int /*len*/) {
  static selection pairs;
  params(par, count, "rank=@i=4 cutoff=5=5");
  // The options are not used, but a fault in them means the command was not
  // typed as meant: labelling 4 is replaced only on a clean command.
  if (haverr()) return;
  occmat uniqs(50);
  std::string ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, 1, true);
  ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, 1, false);
  if (pairs.count < 2) plain::line("Not enough unique pairs to make sense");
  int n = pairs.count;
  if (n > kColourRoom) {
    errmsg("The colouring handles at most " + intp(kColourRoom) + " pairs, the pair list holds " + intp(n) + ".");
    return;
  }
  uniquepairs::order_t order, colours, sizes;
  order.assign(kColourRoom, 0);
  colours.assign(kColourRoom, 0);
  for (int i = 1; i <= kColourRoom; ++i) order[i] = i;
  uniquepairs::vertex_color_suggest(pairs, order, colours, uniqs);
  plain::line("pointerarray, paircolors");
  printarray(order);
  printarray(colours);
  // The colouring gives the colour of each pair; the ordering below rewrites
  // the colour array position by position, so the codes take it from here.
  uniquepairs::order_t paircolour = colours;
  lab_utils::sort_by_kardinality(colours, order, n, sizes);
  plain::line("after kardsort");
  printarray(order);
  printarray(colours);
  plain::line(".");
  for (int p = 1; p <= n; ++p)
    if (paircolour[p] > kMaxColour) {
      errmsg("Colour " + intp(paircolour[p]) + " gives no sample code.");
      return;
    }
  LabLabeldata& d = lab_labeldata;
  d.ilabelsize[4] = n;
  for (int k = 1; k <= n; ++k) {
    int p = order[k];
    int c = paircolour[p];
    d.ias_front(p, 4) = pairs.front[p];
    d.ias_end(p, 4) = pairs.end[p];
    int code = 1;
    plain::Line().i(c).put();
    if (c > 0) code = 1 << c;
    d.ischedulenr(p, 4) = code;
    plain::Line().s("Pos:").i(k).i(code).i(c).put();
  }
}

void optimiselabeling(Words& par, int& count, int /*len*/) {
  static schedule work;
  static selection pairs;
  params(par, count, "dupes=" + quantity::optionint(quantity::kDuplicates) + "=1  multipair=@i=1 ne gt lt");
  int multipair = iparam("multipair");
  uniquepairs::dupesmat allowed = lab_labeldata.iallowed_dupes;
  bool ne = option("ne"), gt = option("gt"), lt = option("lt");
  if (haverr()) {
    plain::line("check parameters");
    return;
  }
  occmat uniqs(50);
  std::string ban = "4,3,8,7,16";
  uniquepairs::annotatepairs(pairs, uniqs, ban, multipair, true);
  uniquepairs::initdata(pairs, uniqs, ban, multipair);
  uniquepairs::initschedule(work);

  LabLabeldata& d = lab_labeldata;
  d.ias_front.col[1] = d.ias_front.col[0];
  d.ias_end.col[1] = d.ias_end.col[0];
  d.ischedulenr.col[1] = d.ischedulenr.col[0];
  d.ilabelsize[2] = d.ilabelsize[1];
  int size = d.ilabelsize[1];

  for (int i = 1; i <= size; ++i) {
    int f = d.ias_front(i, 1), e = d.ias_end(i, 1);
    int allow = (f >= 1 && f <= kLabTypes && e >= 1 && e <= kLabTypes) ? allowed(f, e) : 1;
    for (int s = uniquepairs::kSamples; s >= 1; --s) {
      int c = d.ischedulenr(i, 2);
      if (!bitset(c, s)) continue;
      int reduced = (int)((unsigned)c & ~(1u << (s - 1)));
      if (reduced <= 0) continue;
      d.ischedulenr(i, 2) = reduced;
      uniquepairs::import_pairs(2, work);
      uniquepairs::fillschednrs(work, uniqs);
      int clashes = 0;
      uniquepairs::checkschedule(work, clashes, allowed, uniqs);
      if (clashes < allow) {
        // Reports compare the code in labelling 1 with the thinned code.
        int a = d.ischedulenr(i, 1), b = reduced;
        auto report = [&](bool want) {
          if (!want) return;
          plain::Line().s("AS-pair").i(f).i(e).s("in sample").i(s).s("changed").i(reduced).put();
          plain::Line().s("old:").i(a).s("new").i(b).put();
        };
        report(ne && a != b);
        report(gt && a > b);
        report(lt && a < b);
      } else {
        d.ischedulenr(i, 2) = d.ischedulenr(i, 1);
      }
    }
  }
  for (int i = 1; i <= size; ++i)
    if (d.ischedulenr(i, 2) != d.ischedulenr(i, 1)) {
      plain::Line().s("AS-pair").i(d.ias_front(i, 1)).i(d.ias_end(i, 1)).s("in sample").i(0).s("changed")
          .i(d.ischedulenr(i, 2)).put();
      plain::Line().s("old:").i(d.ischedulenr(i, 1)).s("new").i(d.ischedulenr(i, 2)).put();
    }
}
