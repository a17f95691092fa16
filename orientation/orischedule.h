// Weight schedules of the orientation terms during a dynamics run: the shared
// quadratic ramp and the schedule of the PCS weight.
#pragma once

namespace ori_schedule {
// Weight at step s of n for a ramp from fraction a to fraction b of the run
// up to the full weight w: 0 up to step a n, w from step b n on, quadratic
// between. With b <= a the weight jumps from 0 to w at step b n.
double ramp(int s, int n, double a, double b, double w);
// Sets pcs_w from the switch pcs_ws_on: -1 off (weight 0, switch reset to
// 0), 0 keep, 1 ramp, 2 constant full weight.
void pcs_schedule(int s, int n);
}  // namespace ori_schedule
