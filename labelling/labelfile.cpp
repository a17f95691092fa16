// Stored labellings from schedules, and the labelling file: writer and reader.
#include <cstdio>
#include <fstream>
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"

namespace uniquepairs {

namespace {
using lab_utils::rtrim;
// A value fits a 5-column integer field.
bool fits5(int v) { return v >= -9999 && v <= 99999; }
}  // namespace

void export_pairs(schedule& sch, const occmat& uniqs, int rank) {
  fillschednrs(sch, uniqs);
  if (rank < 1 || rank > kLabCount) return;
  LabLabeldata& d = lab_labeldata;
  int nf = std::min(sch.maxfront, kCodeDim), ne = std::min(sch.maxend, kCodeDim);
  int k = 0;
  for (int f = 1; f <= nf; ++f)
    for (int e = 1; e <= ne; ++e) {
      if (sch.code(f, e) <= 0 || uniqs.at(f, e) <= 0) continue;
      ++k;
      d.ias_front(k, rank) = f;
      d.ias_end(k, rank) = e;
      d.ischedulenr(k, rank) = sch.code(f, e);
      d.ioccur(k, rank) = uniqs(f, e);
      d.ilabelsize[rank] = k;
    }
}

bool write_labeling_to_disk(const std::string& filename, int rank) {
  const LabLabeldata& d = lab_labeldata;
  std::string name = rtrim(filename);
  int k1 = rank >= 1 ? rank : 1, k2 = rank >= 1 ? rank : kLabCount;
  if (k2 > kLabCount) {
    errmsg("Illegal labelling number " + intp(rank) + ".");
    return false;
  }
  // Refuse before writing anything that would not read back as written.
  for (int k = k1; k <= k2; ++k)
    for (int i = 1; i <= d.ilabelsize[k]; ++i)
      if (!fits5(d.ias_front(i, k)) || !fits5(d.ias_end(i, k)) || !fits5(d.ischedulenr(i, k))) {
        errmsg("Code " + intp(d.ischedulenr(i, k)) + " of labelling " + intp(k) +
               " does not fit the 5 columns of a labelling file.");
        return false;
      }
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) {
    errmsg("Cannot open labelling file " + strq(name) + " for writing.");
    return false;
  }
  bool ok = true;
  for (int k = k1; k <= k2; ++k) {
    for (int i = 1; i <= d.ilabelsize[k]; ++i)
      ok = ok && std::fprintf(f, "%5d%5d%5d\n", d.ias_front(i, k), d.ias_end(i, k), d.ischedulenr(i, k)) == 16;
    ok = ok && std::fprintf(f, "%5d%5d%5d\n", 0, 0, 0) == 16;
  }
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) errmsg("Error writing labelling file " + strq(name) + ".");
  return ok;
}

}  // namespace uniquepairs
