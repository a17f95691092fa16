// Search procedures of the schedule engine: the constructive builder and the
// store of tried labellings, pair orders, colouring and cliques, local moves,
// clean-up sweeps, the greedy start, the search driver and the genetic algorithms.
#pragma once
#include <climits>
#include <array>
#include <string>
#include <vector>

#include "labelling/uniquepairs.h"

namespace uniquepairs {

constexpr int kOrderMax = 150;  // pair-order length of the search driver
constexpr int kTypes = 21;      // amino-acid types of the conflict counts

// Pair order: entry k names the pair (position in the pair list) handled k-th.
using order_t = lab::Vec1<int>;
using typearr = lab::Arr1<int, kTypes>;

// When true the hot routines take their straightforward form (a full copy
// and recomputation per trial) instead of the incremental one; both give the
// same results. Set by tests and by the environment variable
// DUOMARK_STRAIGHTFORWARD=1 at the start of a search (=passes: from the end
// of the greedy start on).
extern bool straightforward;

// --- constructive builder --------------------------------------------------
// Places the pairs in the given order, each with the smallest code 1..mask
// that keeps the schedule clean; the unique-pair test judges with the count of
// clashing unique pairs, otherwise with the allowed-duplicates test.
// With `fresh`, sch is taken as initialised already (the caller has reset it
// with resetschedule or initschedule and changed nothing since).
// With a budget, every position of the order visited and every code tried
// counts one in `used`; once `used` has reached `limit` no further code is
// tried, and the pairs not placed by then stay out of the schedule.
struct BuildBudget {
  long long used = 0;
  long long limit = LLONG_MAX;
};
void generate_anotherlabeling(const selection& pairs, const occmat& uniqs, const order_t& order,
                              schedule& sch, int mask, const dupesmat& allowed, int peaklimit,
                              bool uniquetest = false, bool fresh = false,
                              BuildBudget* budget = nullptr);
// The same with a full copy and recomputation for every code tried.
void generate_anotherlabeling_plain(const selection& pairs, const occmat& uniqs,
                                    const order_t& order, schedule& sch, int mask,
                                    const dupesmat& allowed, int peaklimit, bool uniquetest = false,
                                    BuildBudget* budget = nullptr);

// --- store of tried labellings ------------------------------------------------
constexpr int kNodeChildren = 100;
constexpr int kNodeSpace = 20000;
constexpr int kPoolSize = 20000;
struct treenode {
  int value = 0;
  int key = 0;
  lab::Arr1<int, kNodeChildren> children;
  int nchild = 0;
  int self = 0;
};
struct nodespace_t {
  std::vector<treenode> node;  // nodes 1..kNodeSpace at node[0..]; empty until first use
  int count = 0;
  treenode& at(int i);
};
extern nodespace_t nodespace;
extern std::vector<schedule> datapool;  // allocated only while the store is switched on
extern int datapoolsize;
extern bool treeopt;

void save_labeling_in_tree(const order_t& path, const schedule& sch, int m);
void retrieve_labeling_in_tree(const order_t& path, schedule& sch, int& m);
void testtreestorage();
// Creates the pool (kPoolSize schedules) when the store is switched on and
// releases it otherwise.
void datapool_prepare();
void datapool_release();

// --- pair orders, colouring, cliques -------------------------------------------
void getconflictsperaminoacid(const occmat& uniqs, int ntypes, typearr& conflicts,
                              typearr* frontc = nullptr, typearr* endc = nullptr);
void sortpairsbyconflicts(const selection& pairs, order_t& order, const typearr& conflicts,
                          bool ascending, const typearr* frontc = nullptr,
                          const typearr* endc = nullptr);
// Pairs grouped by end type in the given type order (types[0..ntypes-1]).
void shuffleaminoacids(const selection& pairs, const int* types, int ntypes, order_t& order);
bool isadjacent(const occmat& uniqs, int front1, int end1, int front2, int end2, int t);
void vertex_color_greedy(const selection& pairs, const order_t& order, const occmat& uniqs,
                         order_t& colours, int t);
void vertex_color_suggest(const selection& pairs, order_t& order, order_t& colours,
                          const occmat& uniqs);
void findcliques(const occmat& uniqs, const selection& pairs, int t, order_t& cliques,
                 order_t& order);
// Writes all flag patterns of flags k..39 (never returns in practice).
void recursive_enumeration(std::array<bool, 40> flags, int k);

// --- local moves ------------------------------------------------------------
void deleteduplicates(schedule& sch, const occmat& uniqs);
void wiggle(schedule& sch, int front, int end, int code, const occmat& uniqs, double& count,
            int mask, int distance);
void wiggle_plain(schedule& sch, int front, int end, int code, const occmat& uniqs, double& count,
                  int mask, int distance);

// --- clean-up sweeps and other local optimisers ------------------------------------
void all_clean(schedule& sch, const occmat& uniqs, int mask, const dupesmat& allowed,
               double priceweight, double scoreweight, double fillweight);
void dupe_clean(schedule& sch, int& count, const dupesmat& allowed, const occmat& uniqs, int mask,
                double priceweight, double scoreweight, double fillweight);
void optimize_anneal(schedule& sch, const occmat& uniqs, const selection& pairs, order_t& order,
                     int mask);
void add_single(schedule& sch, const selection& pairs, const order_t& order, const occmat& uniqs,
                int mask);
void removesingle(schedule& sch, const selection& pairs, const occmat& uniqs, int mask);
void cleanup(schedule& sch, const dupesmat& allowed, const occmat& uniqs);
void fillcolrowschednrs(schedule& sch, const occmat& uniqs, int front, int end, int sample);
void harddeletefront(schedule& sch, int front, int code);
void harddeleteend(schedule& sch, int end, int code);
void findworstpair(const schedule& sch);
int get_pairs(const schedule& sch);
void shuffle_two_pairs(order_t& order, int n);
void generate_cutoff_configuration(order_t& order, int a, int b);
void labelschedule(const schedule& sch, int sample);

// --- greedy start ---------------------------------------------------------------
void add_greedy(schedule& sch, const selection& pairs, order_t& order, int mask,
                const occmat& uniqs, double scoreweight, double priceweight, double fillweight);
void build_approx(const selection& pairs, const order_t& order, schedule& sch, int mask,
                  const occmat& uniqs, double scoreweight, double priceweight, double fillweight);
void build_approx_plain(const selection& pairs, const order_t& order, schedule& sch, int mask,
                        const occmat& uniqs, double scoreweight, double priceweight,
                        double fillweight);

// --- search driver ------------------------------------------------------------
void optimipairs(int& iterations, int mask, const dupesmat& allowed, int multipair, int seed,
                 const std::string& filename, int constant, float accept_prob, bool noban,
                 int priceweight, int scoreweight, int fillweight, int maxpeaks);
void fingerprint(const int* a, int m);
float log2(float x);
int range_choose();
void timethis();
// Hour, minute and second of the local time of day.
void itime(int& hour, int& minute, int& second);

// --- labelling and pattern-string files -----------------------------------------
struct labentry { int front, end, code; };
// The labellings a file holds, in file order (at most ten); an empty one was
// ended at once by its terminator.
struct labelfile { std::vector<std::vector<labentry>> labellings; };
// Reads a labelling file whole; false (with an error naming the file and the
// line) when it cannot be opened or a line is not three integers, and then
// `file` holds no labelling.
bool parse_labeling_file(const std::string& filename, labelfile& file);
// The entries a schedule gives as a stored labelling, in the order that
// export_pairs stores them (its code matrix is recomputed first); with
// `occur` also their occurrence counts.
std::vector<labentry> schedule_entries(schedule& sch, const occmat& uniqs,
                                       std::vector<int>* occur = nullptr);
// Writes the labellings as a labelling file, each followed by its
// terminator. The file is written beside the named one and put in its place
// when complete, so the named file holds its old contents or the whole new
// ones; false after an error message when it cannot be written.
bool write_labelfile(const std::string& filename, const labelfile& file);
// Stored labellings 1..n become the n labellings of the file, the empty ones
// empty; the labellings after them stay as they were.
void store_labelings(const labelfile& file);
// Reads a labelling file into the stored labellings; false (with an error)
// when the file cannot be opened or does not read, and then nothing changes.
// `stored`, when given, receives the number of labellings the file filled.
bool read_labeling_from_disk(const std::string& filename, int* stored = nullptr);
// Reads a pattern-string file into the stored labellings, echoing each line.
bool str_read_labeling_from_disk(const std::string& filename);

// --- genetic algorithms -----------------------------------------------------------
// Flag record of the bit-represented schedules: one front and one end flag per
// position 1..kFlagLen.
constexpr int kFlagLen = 500;
struct flagrecord {
  lab::Arr1<int, kFlagLen> front, end;
  int count = 0;
};
void convert_logical_to_labeling(const flagrecord& flags, schedule& sch, const occmat& uniqs,
                                 int nsamples);
// False (with an error) when the run log "gaopout5" cannot be written or,
// for employga, when the pair list holds no pair: nothing runs. Also false
// when the log cannot be put in place at the end of the run.
bool employga(int seed, int mask, int popsize, int evotime, double elite, double mutation);
bool low_level_ga(int seed, int printed, int popsize, int evosteps, double elite, double mutation);

}  // namespace uniquepairs

namespace lab_utils {
void sort_by_kardinality(uniquepairs::order_t& classes, uniquepairs::order_t& order, int n,
                         uniquepairs::order_t& sizes);
void initnodespace(uniquepairs::nodespace_t& space);
void inititem(uniquepairs::treenode& node, int value);
void store_this_in_tree(const uniquepairs::treenode& node, const uniquepairs::order_t& path, int m,
                        int& depth, int value, uniquepairs::nodespace_t& space);
void ret_this_in_tree(const uniquepairs::treenode& node, const uniquepairs::order_t& path, int m,
                      int& depth, int& found, uniquepairs::nodespace_t& space);
}  // namespace lab_utils

namespace lab_ga {
constexpr int kGenes = 100;
template <int G>
struct basic_member {
  int maxlen = G;
  lab::Arr1<int, G> genes;
  int length = 0;
};
using member = basic_member<kGenes>;
// Population: members 1..n of G genes each, member m at pop[m-1].
template <int G>
using basic_population = std::vector<lab::Arr1<int, G>>;
using population = basic_population<kGenes>;
template <int G>
void reproduction(basic_population<G>& pop, int n, int length, std::vector<char>& evaluate, int& seed,
                  int unused, double mutation);
void generate_crosspos_linear(int& pos, int n, int& seed);
void generate_crosspos_gauss(int& pos, int n, int& seed);
template <int G>
void crossover(const basic_member<G>& a, const basic_member<G>& b, basic_member<G>& child, int& seed);
template <int G>
void mutate(basic_member<G>& m);
int computelength(const int* tour, int n);
template <int G>
void initmember(basic_member<G>& m);
void solve_tsp(int& seed, int popsize, int generations, int unused, double mutation, int n);
void testga();
}  // namespace lab_ga
