// Labelling display commands: stored labellings along the sequence, pair by
// pair and sample by sample, the pair list, residue types, recipe and HTML.
#include <string>
#include <vector>
#include "labelling/commands.h"
#include "labelling/labeldata.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "model/telvadata.h"

using namespace uniquepairs;

namespace {

// Working copies of the displays, rebuilt on every call.
selection g_pairs;
// showuniquepairs clears this matrix itself; rebuildpairs leaves the filling to initdata. The
// output calls below take it as an argument, so it has to be rebuilt before them or they would
// show pair counts of an earlier command.
occmat g_uniqs(21);
// Set by showuniquepairs from its banscramble option and handed on by rebuildpairs, which does not
// reset it first.
std::string g_ban;

// Labellings count from 1 and the number is used directly as an index of ilabelsize, so a caller
// has to return on false before importing or reporting. The message is already given here.
bool labnumber(int k, int lo = 1) {
  if (k >= lo && k <= kLabCount) return true;
  errmsg("Illegal labelling number " + intp(k) + ".@/Give a number from " + intp(lo) + " to " + intp(kLabCount) + ".");
  return false;
}

// Guards the commands that rely on residue types up to 22, such as the fixed loop of
// showaminoacids; a smaller library is refused with a message.
bool library22() {
  if (telvadata.naa >= 22) return true;
  errmsg("The residue library holds fewer than 22 residue types.");
  return false;
}

void rebuildpairs(int multipair) { initdata(g_pairs, g_uniqs, g_ban, multipair); }

// After a display of labellings first..last that hold no pair at all: how
// one is made.
void sayempty(int first, int last) {
  // One labelling with pairs is enough to keep the hint back, so a range is called empty just when
  // each of its sizes is 0.
  for (int k = first; k <= last; ++k)
    if (lab_labeldata.ilabelsize[k] != 0) return;
  putlin(2, (first == last ? "Labelling " + intp(first) + " is empty"
                           : "Labellings " + intp(first) + " to " + intp(last) + " are empty") +
                ": run duomark, or read a labelling file with readlabel.");
}

// The three figures have no value until compute_sample_stats sets them through its reference
// arguments. The schedule should have been through import_pairs and fillschednrs first, as both
// callers do.
void statsline(const schedule& sch) {
  int mx, total, needed;
  compute_sample_stats(sch, mx, total, needed);
  putlin(2, "Maximal number of peaks in a single sample " + intn(mx, 3) + " Number of peaks" + intn(total, 3) +
                "Total number of samples" + intn(needed, 3));
}

}  // namespace

void showuniquepairs(Words& par, int& count, int /*len*/) {
  params(par, count, "multipair=@i=1 banscramble");
  if (haverr()) return;  // the values would be those of an earlier command
  int multipair = iparam("multipair");
  // The working copies live as long as the program, so pairs and counts of the previous display
  // are cleared before annotatepairs adds to them.
  initselection(g_pairs);
  g_uniqs.fill(0);
  g_ban = option("banscramble") ? "4,3,8,7,16" : "";
  annotatepairs(g_pairs, g_uniqs, g_ban, multipair, true);
  if (g_pairs.count < 2) plain::line("Not enough unique pairs to make sense");
}

void showlabel(Words& par, int& count, int /*len*/) {
  static schedule sch;
  params(par, count, "multipair=@i=1 rank=@i=1");
  if (haverr()) return;  // the values would be those of an earlier command
  int multipair = iparam("multipair"), rank = iparam("rank");
  // Checked before import_pairs, which would otherwise be given a labelling number outside the
  // stored ones.
  if (!labnumber(rank)) return;
  rebuildpairs(multipair);
  import_pairs(rank, sch);
  outputsequence_with_label(sch, g_uniqs);
  sayempty(rank, rank);
}

void showlabelmultiple(Words& par, int& count, int /*len*/) {
  static schedule sch[5];
  params(par, count, "multipair=@i=1");
  if (haverr()) return;  // the values would be those of an earlier command
  rebuildpairs(iparam("multipair"));
  // Labellings count from 1 and the array from 0: labelling 1 goes to sch[0], labelling 5 to
  // sch[4]. The 5 here, the array size, the output call and sayempty have to change together.
  for (int k = 1; k <= 5; ++k) import_pairs(k, sch[k - 1]);
  outputsequence_with_label_multiple(sch, g_uniqs, 5);
  sayempty(1, 5);
}

void showpairs(Words& par, int& count, int /*len*/) {
  static schedule sch;
  params(par, count, "samplenr=@i=0 start=@i=1 end=@i=10 multipair=@i=1 rank=@i=1");
  if (haverr()) {
    plain::line("parameters wrong");
    return;
  }
  iparam("start"), iparam("end"), iparam("samplenr");
  int multipair = iparam("multipair"), rank = iparam("rank");
  if (!labnumber(rank)) return;
  rebuildpairs(multipair);
  initschedule(sch);
  import_pairs(rank, sch);
  // Needs the imported pairs and the rebuilt matrix, so it follows both; outputpairs and statsline
  // then work on the coded schedule.
  fillschednrs(sch, g_uniqs);
  outputpairs(sch, g_uniqs);
  statsline(sch);
  sayempty(rank, rank);
}

void showsample(Words& par, int& count, int /*len*/) {
  static schedule sch;
  params(par, count, "samplenr=@i=0 start=@i=1 end=@i=10 multipair=@i=1");
  if (haverr()) {
    plain::line("parameters wrong");
    return;
  }
  int start = iparam("start"), end = iparam("end"), samplenr = iparam("samplenr");
  int multipair = iparam("multipair");
  // A samplenr other than 0 overrides start and end: samplenr=3 shows labelling 3 alone, even with
  // start=1 end=10. With 0 the range is used, and both of its ends must be legal.
  if (samplenr != 0) {
    if (!labnumber(samplenr)) return;
    start = end = samplenr;
  } else if (start <= end && (!labnumber(start) || !labnumber(end))) {
    return;
  }
  rebuildpairs(multipair);
  // The one static schedule is refilled on each turn, so a labelling has to be printed and counted
  // before the next import.
  for (int k = start; k <= end; ++k) {
    import_pairs(k, sch);
    fillschednrs(sch, g_uniqs);
    outputschedule(sch, g_uniqs);
    statsline(sch);
  }
  // A reversed range such as start=5 end=2 passes unchecked and shows nothing. Without this test
  // sayempty would find no filled labelling in it and report labellings 5 to 2 as empty.
  if (start <= end) sayempty(start, end);
}

void showaminoacids(Words&, int&, int) {
  if (!library22()) return;
  for (int i = 1; i <= 22; ++i) {
    // A copy, so that padding or cutting it to 5 characters leaves the library name alone.
    std::string name = telvadata.aanam(i);
    name.resize(5, ' ');
    plain::Line().i(i).s(name).put();
  }
}

void showrecipe(Words& par, int& count, int /*len*/) {
  static schedule sch;
  params(par, count, "rank=@i=1");
  if (haverr()) {
    plain::line("parameters wrong");
    return;
  }
  int rank = iparam("rank");
  if (!labnumber(rank) || !library22()) return;
  // No rebuildpairs here: the recipe is made from the schedule alone, without the occurrence
  // matrix.
  import_pairs(rank, sch);
  outputrecipe(sch);
  sayempty(rank, rank);
}

void output_labeling_html(Words&, int&, int) {
  Telvadata& d = telvadata;
  static const char kLetters[] = "ARNDCCQEGHILKMFPSTWYV";
  occmat uniqs(50);
  selection pairs;
  // The command selects all atoms while it builds the pairs, then puts the user's selection back.
  // The copy counts from 0, the atoms from 1.
  std::vector<char> saved(d.na);
  for (int a = 1; a <= d.na; ++a) saved[a - 1] = d.asel(a);
  for (int a = 1; a <= d.na; ++a) d.asel(a) = true;
  // Both passes start from cleared pairs and counts, so the second result replaces the first and
  // does not add to it.
  for (int pass = 0; pass < 2; ++pass) {
    initselection(pairs);
    std::string ban = "4,3,8,7,16";
    uniqs.fill(0);
    annotatepairs(pairs, uniqs, ban, 1, false);
  }
  if (pairs.count < 2) plain::line("Not enough unique pairs to make sense");
  // Has to come before the mark line is made: sel reads the user's selection, and with all atoms
  // still selected the X marks would say nothing about it.
  for (int a = 1; a <= d.na; ++a) d.asel(a) = saved[a - 1];

  // The lines are written whole: a cut would leave a bold element open.
  std::string seq, mark;
  auto add = [&](std::string& t, const std::string& x) { t += x; };
  auto letter = [&](int i) {
    int t = d.irlib(i);
    // The letters cover types 1 to 21, with C standing at both 5 and 6; another type yields no
    // letter.
    return (t >= 1 && t <= 21) ? std::string(1, kLetters[t - 1]) : std::string();
  };
  // True when the pair of residues i and i+1 has a count of exactly 1. It reads residue i+1, so i
  // may be at most nr-1.
  auto u = [&](int i) { return uniqs.at(d.irlib(i), d.irlib(i + 1)) == 1; };
  // The atom index is checked against 1 to na before it is used to read the selection.
  auto sel = [&](int i) { return d.ifira(i) >= 1 && d.ifira(i) <= d.na && d.asel(d.ifira(i)); };
  int nr = d.nr;
  if (nr >= 2) {
    if (u(1)) add(seq, "<b>");
    add(seq, letter(1));
    if (u(1)) {
      add(mark, sel(1) ? "X" : "_");
      add(seq, "</b>");
    }
    for (int i = 2; i <= nr - 1; ++i) {
      // An inner residue belongs to two pairs, so it is bold when either is unique: with only pair
      // 4-5 unique, residue 4 is bold through u(4) and residue 5 through u(i - 1). The end
      // residues have one pair each and are handled outside the loop.
      bool b = u(i) || u(i - 1);
      if (b) add(seq, "<b>");
      add(seq, letter(i));
      if (b) add(seq, "</b>");
      // X asks for a bold residue that is selected together with a neighbour; that neighbour need
      // not be the one of the unique pair.
      add(mark, b && ((sel(i) && sel(i + 1)) || (sel(i - 1) && sel(i))) ? "X" : "_");
    }
    if (u(nr - 1)) add(seq, "<b>");
    add(seq, letter(nr));
    if (u(nr - 1)) {
      add(mark, sel(nr) ? "X" : "_");
      add(seq, "</b>");
    }
  } else if (nr == 1) {
    add(seq, letter(1));
  }
  plain::line("<pre>");
  plain::line(seq);
  plain::line(mark);
  plain::line("</pre>");
}
