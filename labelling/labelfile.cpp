// Stored labellings from schedules, and the labelling file: writer and reader.
#include <cstdio>
#include "mervol/outfile.h"
#include "files/textio.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/uniquepairs_search.h"
#include "mervol/messages.h"

namespace uniquepairs {

namespace {
using lab_utils::rtrim;
}  // namespace

// Calls fillschednrs first because the scan reads its codes from sch.code. Entries come out
// ordered by front, then end, and occur, when given, gets one count per entry at the same
// position.
std::vector<labentry> schedule_entries(schedule& sch, const occmat& uniqs, std::vector<int>* occur) {
  fillschednrs(sch, uniqs);
  std::vector<labentry> entries;
  int nf = std::min(sch.maxfront, kCodeDim), ne = std::min(sch.maxend, kCodeDim);
  for (int f = 1; f <= nf; ++f)
    for (int e = 1; e <= ne; ++e) {
      // A pair is stored only with a positive code and a positive occurrence, so no entry can look
      // like the all-zero row that ends a labelling in the file.
      if (sch.code(f, e) <= 0 || uniqs.at(f, e) <= 0) continue;
      entries.push_back({f, e, sch.code(f, e)});
      if (occur) occur->push_back(uniqs(f, e));
    }
  return entries;
}

void export_pairs(schedule& sch, const occmat& uniqs, int rank) {
  std::vector<int> occur;
  std::vector<labentry> entries = schedule_entries(sch, uniqs, &occur);
  // The schedule has already been through schedule_entries here, but the stored labelling of this
  // rank stays untouched when the rank is out of range or there is nothing to store.
  if (rank < 1 || rank > kLabCount || entries.empty()) return;
  LabLabeldata& d = lab_labeldata;
  for (int k = 1; k <= (int)entries.size(); ++k) {
    d.ias_front(k, rank) = entries[k - 1].front;
    d.ias_end(k, rank) = entries[k - 1].end;
    d.ischedulenr(k, rank) = entries[k - 1].code;
    d.ioccur(k, rank) = occur[k - 1];
  }
  // Readers stop at this size, so rows left over from an earlier, longer labelling are ignored.
  d.ilabelsize[rank] = (int)entries.size();
}

bool write_labelfile(const std::string& filename, const labelfile& file) {
  std::string name = rtrim(filename);
  OutFile out;
  if (!out.open(name, false)) {
    errmsg("Cannot open labelling file " + strq(name) + " for writing.");
    return false;
  }
  std::ostream& os = out.stream();
  for (const std::vector<labentry>& l : file.labellings) {
    for (const labentry& e : l) os << textio::fmtirow({e.front, e.end, e.code}, 5) << '\n';
    // A row of zeros closes each labelling. An empty labelling is just this row, which keeps the
    // numbering of those after it.
    os << textio::fmtirow({0, 0, 0}, 5) << '\n';
  }
  if (!out.commit()) {
    errmsg("Error writing labelling file " + strq(name) + ".");
    return false;
  }
  return true;
}

bool write_labeling_to_disk(const std::string& filename, int rank) {
  const LabLabeldata& d = lab_labeldata;
  // Rank 3 gives the range 3 to 3; 0 or any negative rank gives 1 to kLabCount.
  int k1 = rank >= 1 ? rank : 1, k2 = rank >= 1 ? rank : kLabCount;
  if (k2 > kLabCount) {
    errmsg("Illegal labelling number " + intp(rank) + ".@/Give a number from 1 to " + intp(kLabCount) + " (-1, the default, writes all).");
    return false;
  }
  labelfile file;
  for (int k = k1; k <= k2; ++k) {
    std::vector<labentry>& l = file.labellings.emplace_back();
    for (int i = 1; i <= d.ilabelsize[k]; ++i) l.push_back({d.ias_front(i, k), d.ias_end(i, k), d.ischedulenr(i, k)});
  }
  return write_labelfile(filename, file);
}

}  // namespace uniquepairs
