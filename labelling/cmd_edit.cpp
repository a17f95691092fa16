// Editing of stored labellings in place: copyschedule, modifypair and
// removepair, and the clock seed of the labelling commands.
#include <string>

#include "labelling/commands.h"
#include "labelling/labcmds.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"

namespace {

// Residue names are cut to this many characters before their trailing blanks are removed.
constexpr int kNameField = 80;

// Has to pass before a rank is used, since the rank indexes the stored columns directly.
bool ranknumber(int k) {
  if (k >= 1 && k <= kLabCount) return true;
  errmsg("Illegal labelling number " + intp(k) + ".@/Give a number from 1 to " + intp(kLabCount) + ".");
  return false;
}

// The number is what is tested; the name serves the message, so the user sees the text typed and
// not the converted number.
bool knowntype(int type, const std::string& name) {
  if (lab_utils::labtype(type)) return true;
  errmsg("Illegal residue type " + strq(name) + ".");
  return false;
}

// The reason for a refusal comes from codefault, so test and wording both stay in lab_utils.
bool fitscode(int code) {
  if (lab_utils::labcode(code)) return true;
  errmsg(lab_utils::codefault(code) + ".");
  return false;
}

using lab_utils::rtrim;

}  // namespace

// The seconds weigh most; hour and minute are merely added, so 10:20:30 and 20:10:30 give the same
// seed. countuniquepairs repeats this formula, and a change here does not reach it.
void seed_init_time(int& seed) {
  int hour, minute, second;
  uniquepairs::itime(hour, minute, second);
  seed = hour + minute + 54235 * second;
}

// The editing commands act on stored data: after a parse error the option
// values are undefined, so they stop instead of editing with them.
void copyschedule(Words& par, int& count, int /*len*/) {
  params(par, count, "origin=@i=1 destin=@i=1");
  if (haverr()) return;
  int origin = iparam("origin"), destin = iparam("destin");
  if (!ranknumber(origin) || !ranknumber(destin)) return;
  LabLabeldata& d = lab_labeldata;
  // The columns count from 0 and ilabelsize from 1, hence the -1 here and none for the size. Whole
  // columns are copied, entries past the size included; the size copied last says how many count.
  // Equal origin and destin change nothing.
  d.ias_front.col[destin - 1] = d.ias_front.col[origin - 1];
  d.ias_end.col[destin - 1] = d.ias_end.col[origin - 1];
  d.ischedulenr.col[destin - 1] = d.ischedulenr.col[origin - 1];
  d.ilabelsize[destin] = d.ilabelsize[origin];
}

void modifypair(Words& par, int& count, int /*len*/) {
  params(par, count, "front=*= rear=*= sched=@i=1 rank=@i=1");
  if (haverr()) return;
  std::string front = rtrim(getpar("front").substr(0, kNameField));
  std::string rear = rtrim(getpar("rear").substr(0, kNameField));
  plain::Line().s(front).s(rear).put();
  int f = lab_utils::asnameconverttonumber(front), r = lab_utils::asnameconverttonumber(rear);
  int sched = iparam("sched"), rank = iparam("rank");
  plain::Line().i(f).i(r).put();
  // An entry of an unknown type would be stored as -1, which the labelling
  // file takes for the end of a labelling: refuse it.
  if (!knowntype(f, front) || !knowntype(r, rear)) return;
  if (!ranknumber(rank) || !fitscode(sched)) return;
  LabLabeldata& d = lab_labeldata;
  int n = d.ilabelsize[rank];
  bool matched = false;
  // No stop at the first match: each entry of the pair gets the new code, duplicates included. The
  // order of the two types matters, so front 3 rear 7 does not match an entry 7, 3.
  for (int i = 1; i <= n; ++i)
    if (d.ias_front(i, rank) == f && d.ias_end(i, rank) == r) {
      d.ischedulenr(i, rank) = sched;
      putlin(2, "Modifying ");
      matched = true;
    }
  if (matched) return;
  // A negative size is taken as empty, so that the new entry lands at position 1.
  if (n < 0) n = 0;
  // No entry matched, so the pair is appended: with 4 entries it becomes number 5 and the size 5.
  // The size is raised once the three fields are filled.
  d.ias_front(n + 1, rank) = f;
  d.ias_end(n + 1, rank) = r;
  d.ischedulenr(n + 1, rank) = sched;
  d.ilabelsize[rank] = n + 1;
}

// Entries are not taken out: with doit their code becomes 0, and size and positions stay. Without
// doit the affected pairs are just listed. Unless N15 or C13 is given, nothing is matched.
void removepair(Words& par, int& count, int /*len*/) {
  params(par, count, "front=@i sample=@i=1 rank=@i=1 N15 C13 doit");
  if (haverr()) return;
  int front = iparam("front"), sample = iparam("sample"), rank = iparam("rank");
  bool n15 = option("N15"), c13 = option("C13"), doit = option("doit");
  if (!ranknumber(rank) || !lab_utils::samplenumber(sample)) return;
  LabLabeldata& d = lab_labeldata;
  int n = d.ilabelsize[rank];
  if (n < 1) return;
  // Sample 1 is bit 0, so sample 5 gives 16. Entries whose code lacks the bit are passed over.
  unsigned bit = 1u << (sample - 1);
  for (int i = 1; i <= n; ++i) {
    int f = d.ias_front(i, rank), e = d.ias_end(i, rank);
    if (!((unsigned)d.ischedulenr(i, rank) & bit)) continue;
    if (n15 && f == front) {
      plain::Line().s("pair ").i(f).i(e).s(" ist betroffen").put();
      // The whole code is cleared, not just the bit of the sample: code 20, samples 3 and 5,
      // becomes 0 when sample 5 is asked for.
      if (doit) d.ischedulenr(i, rank) = 0;
    }
    // C13 compares the option front with the second type of the pair, N15 with the first. A pair
    // with this type at both ends is listed twice when both options are given, as this test does
    // not look at the code again.
    if (c13 && e == front) {
      plain::Line().s("pair").i(f).i(e).s(" ist betroffen").put();
      if (doit) d.ischedulenr(i, rank) = 0;
    }
  }
}
