// Weight schedules of the orientation terms during a dynamics run: the shared
// quadratic ramp and the schedule of the PCS weight.
#include "orientation/orischedule.h"

#include "model/telvadata.h"
#include "orientation/oridata.h"

namespace ori_schedule {

double ramp(int s, int n, double a, double b, double w) {
  // Written as (s - a n) / (b n - a n): exactly 1 at step b n.
  const double lo = a * n, hi = b * n;
  if (hi <= lo) return s >= hi ? w : 0.0;
  const double f = (s - lo) / (hi - lo);
  if (f < 0.0) return 0.0;
  if (f > 1.0) return w;
  return f * f * w;
}

void pcs_schedule(int s, int n) {
  Telvadata& t = telvadata;
  OriData& o = ori_data;
  switch (t.pcs_ws_on) {
    case -1:
      t.pcs_ws_on = 0;
      o.pcs_w = 0.0;
      break;
    case 1: o.pcs_w = ramp(s, n, t.pcs_start_k1, t.pcs_end_k1, t.pcs_max_k1); break;
    case 2: o.pcs_w = t.pcs_max_k1; break;
    default: break;
  }
}

}  // namespace ori_schedule
