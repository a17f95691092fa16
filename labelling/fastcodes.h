// Incremental bookkeeping for the hot search routines: per-type sample masks,
// the code matrix they imply, running unique-pair counts, and a schedule
// score computed from cached tables. Results equal those of fillschednrs,
// chkuniqsdup and scoreschedule.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "labelling/uniquepairs.h"

namespace uniquepairs::fast {

constexpr int kMaxType = 50;          // types handled by the masks
constexpr uint32_t kLow20 = 0xFFFFFu;  // samples 1..20
constexpr int kCountDim = 21;         // cells counted by the unique-pair count

// Code matrix of a schedule kept as per-type sample masks: code(f, e) is
// fm[f] & em[e] where uniqs(f, e) > 0. Maintains the number of unique pairs
// with unshared codes (up), the number of clashing unique pairs (nclash) and
// the number of distinct values of the 21 by 21 matrix (k).
struct Hist;

class CodeState {
 public:
  // Sets up for an occurrence matrix; every mask empty.
  void init(const occmat& uniqs);
  // Masks and counts of the schedule's samples 1..nsample.
  void load(const schedule& sch);
  // Returns every cell to code 0 (leaves the shared histograms clean).
  void clear();
  ~CodeState() { clear(); }

  uint32_t fm[kMaxType + 1] = {}, em[kMaxType + 1] = {};
  int up = 0, nclash = 0, k = 1;

  // Code of a cell (0 outside the coded range).
  int code(int f, int e) const { return (f >= 1 && f <= cdim_ && e >= 1 && e <= cdim_) ? cc_[f][e] : 0; }
  int cdim() const { return cdim_; }
  // Cells (f, e) with uniqs > 0 in row f / column e, inside the coded range.
  const std::vector<int>& row(int f) const { return row_[f]; }
  const std::vector<int>& col(int e) const { return col_[e]; }

  // Sets the front and end masks of two types (a trial or a move) and
  // updates the cells of row f and column e. Logged for undo when asked.
  void setmasks(int f, uint32_t newfm, int e, uint32_t newem, bool log);
  // Sets the front mask of type f only (updates row f).
  void setfront(int f, uint32_t newfm, bool log);
  void setend(int e, uint32_t newem, bool log);
  // Undoes the logged changes; forgets the log.
  void undo();
  void commit();
  // Cells changed since the last commit or undo: (f, e, previous code).
  int nlog() const { return nlog_; }
  void logcell(int i, int& f, int& e, int& old) const { f = log_[i].f; e = log_[i].e; old = log_[i].old; }
  // Writes the implied code matrix into the schedule (all other cells 0).
  void writecodes(schedule& sch) const;
  // Unique pairs that would clash if the masks were set, for a test with
  // clashes currently 0: returns true as soon as one clash appears.
  bool clashes_if(int f, uint32_t newfm, int e, uint32_t newem);
  // setmasks without the log and without keeping up and k (nclash stays 0
  // for masks that firstclean found clean): for a builder that reads only
  // the codes until it clears the state.
  void place(int f, uint32_t newfm, int e, uint32_t newem);
  // Smallest code c in 1..mask with no bit of `bad` for which setting
  // fm[f] |= c and em[e] |= c makes no unique pair clash; 0 when there is
  // none. The same answer as clashes_if tried on 1, 2, 3, ... in turn, found
  // 64 codes at a time. For a state without clashes, masks within 20 bits.
  uint32_t firstclean(int f, int e, uint32_t mask, uint32_t bad);
  // firstclean, and the code found placed as place(f, fm[f] | c, e, em[e] | c)
  // places it; the state is unchanged when there is none.
  uint32_t placeclean(int f, int e, uint32_t mask, uint32_t bad);

 private:
  uint32_t searchclean(int f, int e, uint32_t mask, uint32_t bad, bool keep);
  void setcell(int f, int e, int v, bool log);
  void addv(int v, int u);
  void subv(int v, int u);
  const occmat* uq_ = nullptr;
  occmat uqseen_;  // the matrix the rows and columns were built from
  int cdim_ = 0;
  int cc_[23][23] = {};
  unsigned char cnt_[23][23] = {};  // 1 counted cell, 2 counted unique cell
  std::vector<int> row_[kMaxType + 1], col_[kMaxType + 1];
  struct logent { short f, e; int old; };
  logent log_[4 * 23 * (kMaxType + 1)];
  int nlog_ = 0;
  struct maskent { short kind, t; uint32_t old; };
  maskent mlog_[2 * (kMaxType + 1) + 8];
  int nmlog_ = 0;
  bool loaded_ = false;
  Hist* hist_ = nullptr;
  int zeros_ = 0;  // counted cells with code 0
  int dpos_ = 0;   // distinct positive codes
};

// Tables of the schedule score that do not change during a search: prices
// per type, label values per residue, positions of each neighbour pair.
struct ScoreContext {
  void build();
  int cprice[kMaxType + 2] = {}, nprice[kMaxType + 2] = {}, bprice[kMaxType + 2] = {};
  double ltot = 0.0;
  int nr = 0;
  std::vector<int> type;    // residue type, 1..nr
  std::vector<double> lab;  // label value of each residue's first atom
  // Positions i (2..nr-1) of each (front, end) with type(i) = front, type(i+1) = end.
  std::vector<int> first, next;
  int dim = 0;
  // Pair label score of (f, e) with the residues covered by the type mask.
  double pairscore(int f, int e, uint64_t covered) const;
  // Price of a sample with these front and end type masks.
  int price(uint64_t cmask, uint64_t nmask) const;
};
ScoreContext& scorecontext();

// Price, label score and type masks of one sample as the score sees them.
struct SampleTerms {
  int price = 0;
  double label = 0.0;
};
SampleTerms sampleterms(const ScoreContext& ctx, const selection& smp);
// The same for a sample with one more entry (f, e).
SampleTerms sampleterms_plus(const ScoreContext& ctx, const selection& smp, int f, int e);

// The score from its terms, in the order in which scoreschedule adds them.
double scorefromterms(double p, double l, double ltot, int up, int k, int n, double scoreweight,
                      double priceweight, double fillweight);

// scoreschedule with cached tables; the schedule's code matrix is recomputed
// as scoreschedule recomputes it.
double score(schedule& sch, double scoreweight, double priceweight, double fillweight,
             const occmat& uniqs, std::optional<int> nsample = std::nullopt);

}  // namespace uniquepairs::fast

namespace uniquepairs {
// The schedule score by the path in force: scoreschedule when the
// straightforward routines are asked for, the cached form otherwise.
double searchscore(schedule& sch, double scoreweight, double priceweight, double fillweight,
                   const occmat& uniqs, std::optional<int> nsample = std::nullopt);
}  // namespace uniquepairs
