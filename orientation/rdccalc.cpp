// Listing of observed against back-calculated RDCs: the alignment tensor of
// each orientation fitted to each selected structure in turn.
#include "orientation/rdccalc.h"

#include "files/textio.h"
#include "mervol/messages.h"
#include "model/needs.h"
#include "model/telvadata.h"
#include "orientation/oridata.h"
#include "orientation/orilines.h"
#include "orientation/orisvd.h"

namespace ori_write {

void writecalcrdc(std::ostream& out, int& count) {
  using textio::fmta;
  const auto& o = ori_data;
  const auto& t = telvadata;
  count = 0;
  // A listing of no line is refused, as every empty list is: no reader
  // takes its file back.
  if (!o.rdc_in.allocated() || o.n_rdc < 1) {
    errmsg("No RDCs present which to write into file");
    return;
  }
  if (t.nsstr < 1) {
    errmsg(nostructures("No structures selected which to write into file"));
    return;
  }
  // Which structures the couplings are back-calculated from: the stored
  // ones selected, each with its own fitted tensor, never the current one.
  out << "# Observed and back-calculated RDCs (Hz) of each selected stored structure, the alignment\n"
         "# tensor of each orientation fitted by SVD to that structure; not of the current structure.\n"
         "# Columns: atom 1, atom 2, observed, calculated, observed - calculated, orientation.\n";
  for (int s = 1; s <= t.nsstr; ++s) {
    // The s-th selected structure; its own number heads its block.
    const int k = t.isstr(s);
    out << fmta("Structure no. ", 14) << textio::fmtiw(k, 4) << '\n';
    for (int io = 1; io <= o.n_orientations; ++io) {
      ori_svd::dipolesvd(io, k, 0);
      int row = 0;
      for (int i = 1; i <= o.n_rdc; ++i) {
        const rdc_record& r = o.rdc_in(i);
        if (r.iori != io) continue;
        const double calc = ori_svd::tmatrix(++row);
        // A coupling whose atoms have no coordinates in the structure has no value.
        if (!ori_svd::fitted[size_t(row - 1)]) continue;
        // Every value whole, after a blank where it would touch the one
        // before it: the columns of values that fit stay as they are.
        ori_lines::Line l;
        for (int a = 1; a <= 2; ++a) l.atom(t.ir(r.ires(a)), r.res_name(a), r.atom_name(a), "");
        l.listed(r.value, 10, 3);
        l.listed(calc, 10, 3);
        l.listed(r.value - calc, 10, 3);
        l.integer(io, 3, "");
        out << l.text << '\n';
        ++count;
      }
    }
  }
}

}  // namespace ori_write
