// The check that every stored number of the session is finite, shared by
// the walks over the command tables and the whole-session fuzz target.
#pragma once
#include <cmath>
#include <string>

#include "model/telvadata.h"
#include "orientation/oridata.h"

// The name of the first stored value that is not a finite number
// (coordinates, angles, target functions, restraints, peaks, shifts, the
// orientation data and the settings), empty when there is none.
inline std::string nonfinite_state() {
  const Telvadata& d = telvadata;
  std::string bad;
  auto num = [&](const char* name, double v) {
    if (bad.empty() && !std::isfinite(v)) bad = name;
  };
  auto arr = [&](const char* name, const DArr<double>& a) {
    if (!bad.empty() || !a.allocated()) return;
    const std::size_t n = std::size_t(a.extent(1)) * std::size_t(a.rank() >= 2 ? a.extent(2) : 1) *
                          std::size_t(a.rank() >= 3 ? a.extent(3) : 1);
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(a.data()[i])) return void(bad = name);
  };
  arr("coo", d.coo), arr("dval", d.dval), arr("target", d.target), num("tf", d.tf), num("ekin", d.ek);
  arr("amass", d.amass), arr("arad", d.arad);
  arr("dco", d.dco), arr("weidco", d.weidco), arr("supdco", d.supdco), arr("qfdco", d.qfdco), arr("dcocap", d.dcocap);
  arr("uplval", d.uplval), arr("aco", d.aco), arr("acowid", d.acowid), arr("weiaco", d.weiaco);
  arr("cco", d.cco), arr("tolcco", d.tolcco), arr("weicco", d.weicco), arr("ckar", d.ckar);
  arr("ppm", d.ppm), arr("vol", d.vol), arr("qf", d.qf), arr("pupl", d.pupl);
  arr("shift", d.shift), arr("dshift", d.dshift), arr("shiftr", d.shiftr), arr("cu", d.cu), arr("dcu", d.dcu);
  for (double v : {d.wupl, d.wlol, d.wvdw, d.waco, d.wcco, d.wide, d.wsyd, d.wori, d.viocap, d.cutloc, d.dt})
    num("setting", v);
  for (double v : d.cut) num("cut", v);
  for (double v : d.tolppm) num("tolerance", v);
  for (double v : d.tolpik) num("tolpeak", v);
  const OriData& o = ori_data;
  for (int i = 1; i <= o.n_rdc; ++i)
    num("rdc", o.rdc_in(i).value), num("rdc tolerance", o.rdc_in(i).tolerance), num("rdc weight", o.rdc_in(i).weight);
  for (int i = 1; i <= o.n_pcs; ++i)
    num("pcs", o.pcs_in(i).value), num("pcs tolerance", o.pcs_in(i).tolerance), num("pcs weight", o.pcs_in(i).weight);
  for (int i = 1; i <= o.n_orientations; ++i) num("tensor", o.rdc_ori(i).axial), num("tensor", o.rdc_ori(i).rhombic);
  return bad;
}
