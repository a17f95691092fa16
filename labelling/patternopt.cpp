// The six-type labelling-pattern optimiser: stretches of labelled residues,
// the ring of the last ten improving choices and the HTML report.
#include <vector>

#include "files/shiftwrite.h"
#include "labelling/labutil.h"
#include "labelling/overlap.h"
#include "labelling/patternopt.h"
#include "labelling/plainline.h"
#include "model/telvadata.h"

namespace {

// The 5-character name of library type t; blanks for a type the library lacks.
std::string tname(int t) {
  if (t < 1 || t > telvadata.naa) return std::string(5, ' ');
  return lab_utils::pad(telvadata.aanam(t), 5);
}

// First library type with the name of type t (types are compared by name).
int canonical(int t) {
  if (t < 1 || t > telvadata.naa) return 0;
  std::string n = tname(t);
  for (int u = 1; u <= telvadata.naa; ++u)
    if (tname(u) == n) return u;
  return 0;
}

// Per residue the first library type of its name, 0 when the library has none.
std::vector<int> residue_types() {
  const Telvadata& t = telvadata;
  std::vector<int> r(size_t(t.nr) + 1, 0);
  for (int i = 1; i <= t.nr; ++i) {
    std::string n = lab_utils::pad(t.rnam(i), 5);
    for (int u = 1; u <= t.naa && r[i] == 0; ++u)
      if (tname(u) == n) r[i] = u;
  }
  return r;
}

// The stretch display: sequence and marks, written whole however long.
struct Display {
  std::string seq, marks;
  void add(int residue, char mark) {
    seq += rcode(telvadata.rnam(residue));
    marks += mark;
  }
  void add(int from, int to, char mark) {
    for (int i = from; i <= to; ++i) add(i, mark);
  }
};

// The stretch count over residue types `rtype` with the labelled types
// marked in `on` (indexed by canonical type).
int stretches(const std::vector<int>& rtype, const std::vector<char>& on, bool html, int k) {
  int nr = int(rtype.size()) - 1, total = 0, run = 0;
  bool prev = false;
  Display d;
  for (int i = 1; i <= nr; ++i) {
    if (on[rtype[i]]) {
      if (prev) ++run;
      if (html) {
        if (run == 0) d.add(i, '-');
        if (run == k) d.add(i - k + 1, i, '*');
        if (run > k) d.add(i, '*');
      }
      prev = true;
      continue;
    }
    if (run >= k) total += run + 1;
    if (html) {
      if (run == 0 || run >= k) d.add(i, '-');
      else d.add(i - run, i, '-');
    }
    run = 0;
    prev = false;
  }
  // A stretch that reaches the last residue ends with the sequence.
  if (prev) {
    if (run >= k) total += run + 1;
    else if (html && run > 0) d.add(nr - run + 1, nr, '-');
  }
  if (html) {
    plain::line("<p><font face=courier>" + d.seq);
    plain::line("<br>" + d.marks + "</font>");
    plain::line("<p>");
  }
  return total;
}

std::vector<char> typeset(const int* types, int n) {
  std::vector<char> on(size_t(std::max(telvadata.naa, 0)) + 1, 0);
  for (int i = 0; i < n; ++i) {
    int c = canonical(types[i]);
    if (c) on[c] = 1;
  }
  return on;
}

void name_line(const int* types) {
  std::string s;
  for (int i = 0; i < 6; ++i) s += tname(types[i]);
  plain::line(s);
}

}  // namespace

namespace bestsampling {

void initsamples(ring& r) { r = ring(); }

void storebest(const int* types, double score, int count, ring& r) {
  sample& s = r.slot[r.stores % 10];
  for (int i = 0; i < 6; ++i) s.types[i] = types[i];
  s.score = score;
  s.count = double(count);
  r.stores += 1;
}

void getsamples(int slot, int* types, const ring& r) {
  if (slot < 1 || slot > 10) return;
  for (int i = 0; i < 6; ++i) types[i] = r.slot[slot - 1].types[i];
}

void outputbestsamples(const ring& r) {
  for (int k = 0; k < std::min(r.stores, 10); ++k) {
    const sample& s = r.slot[k];
    std::string names;
    for (int i = 0; i < 6; ++i) names += tname(s.types[i]);
    plain::Line().s(names).r(s.score).r(s.count).put();
  }
}

}  // namespace bestsampling

namespace patternopt {

const int kMorvek[6] = {15, 1, 9, 11, 12, 21};

int stretchcount(int t1, int t2, int t3, int t4, int t5, int t6, int t7, bool html, int k) {
  const int types[7] = {t1, t2, t3, t4, t5, t6, t7};
  if (html) plain::Line().s("<p>minimum length of a stretch:").i(k + 1).s("<br>").put();
  return stretches(residue_types(), typeset(types, 7), html, k);
}

namespace {
constexpr int kTypes = 20;       // the optimiser chooses among types 1..20
constexpr int kChoices = 38760;  // C(20, 6)

struct Best {
  double score = -10000.0, overlap = 0.0;
  int types[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
};

void report(const Best& best, const bestsampling::ring& ring, int k) {
  plain::line("<pre>");
  bestsampling::outputbestsamples(ring);
  plain::line("</pre>");
  plain::Line().s("anz peaks").i(best.count).s("Ov:").r(best.overlap)
      .s("gesOv:").r(best.overlap * best.count).put();
  plain::line("<h2>max labeling</h2>");
  name_line(best.types);
  const int* b = best.types;
  int n = stretchcount(b[0], b[1], b[2], b[3], b[4], b[5], b[5], true, k);
  plain::Line().r(double(float(n))).put();
  plain::line("<h2> Morvek labeling: </h2>");
  name_line(kMorvek);
  const int* m = kMorvek;
  n = stretchcount(m[0], m[1], m[2], m[3], m[4], m[5], m[5], true, k);
  plain::Line().r(double(float(n))).put();
}
}  // namespace

void combopti(bool& stretches_on, bool& extend, bool& overlap_on, int& k) {
  std::vector<int> choice(kTypes, 0);
  bestsampling::ring ring;
  bestsampling::initsamples(ring);
  Best best;
  double ov = 0.0;
  plain::line(extend ? "Extending morvekpattern" : "optimizing new Pattern");
  plain::line(stretches_on ? "incorporating stretches" : "not incorporating stretches");
  plain::line(overlap_on ? "incorporating overlap" : "not incorporating overlap");
  plain::line("<p>");
  const int m = 6, n = kTypes;
  for (int i = 0; i < m; ++i) choice[i] = 1;
  plain::line("");
  plain::Line().i(m).i(n).put();
  plain::Line().s("nxcbn: m=").i(m).s(" (n tief m)=").i(kChoices).put();
  const std::vector<int> rtype = residue_types();
  // The selection is left as the caller had it until the first choice is done.
  bool dirty = true;
  for (int step = 0; step < kChoices; ++step) {
    comblib::nxcbn(n, m, choice.data());
    int t[6], c = 0;
    for (int i = 1; i <= n && c < 6; ++i)
      if (choice[i - 1] > 0) t[c++] = i;
    double score = 1.0;
    if (overlap_on) {
      labsel::reset_selection();
      for (int i = 0; i < 6; ++i) lab_utils::select_as(tname(t[i]));
      dirty = true;
      ov = scoreoverlap::scoreoverlappg(single(0.02), single(0.02), single(0.4));
      // A choice whose peaks give no overlap value scores 0.
      score = ov == 0.0 ? 0.0 : double(labsel::nr_selected_peaks()) / ov;
    }
    if (stretches_on) {
      const int t7[7] = {t[0], t[1], t[2], t[3], t[4], t[5], t[5]};
      score = stretches(rtype, typeset(t7, 7), false, k) * score;
    }
    if (score >= best.score) {
      int cnt = dirty ? labsel::nr_selected_peaks() : 0;
      bestsampling::storebest(t, score, cnt, ring);
      best.score = score;
      for (int i = 0; i < 6; ++i) best.types[i] = t[i];
      best.count = cnt;
      best.overlap = ov;
    }
    if (dirty) labsel::reset_selection(), dirty = false;
  }
  report(best, ring, k);
}

}  // namespace patternopt

void fixedlabeling(Words&, int&, int) {
  plain::line("<html>");
  bool on = true, off = false;
  int k = 1;
  patternopt::combopti(on, off, off, k);
  plain::line("<p>");
  k = 2;
  patternopt::combopti(on, off, off, k);
  plain::line("<p>");
  plain::line("<p>");
  plain::line("</html>");
}
