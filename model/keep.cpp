// Copies of the session's data modules for a command that replaces the
// molecule: the model's own, and those registered by later subsystems.
#include "model/keep.h"

#include "model/selectdata.h"
#include "model/spectradata.h"
#include "model/telvadata.h"
#include "mervol/vardata.h"

namespace {
std::vector<std::function<Restorer()>>& takers() {
  static std::vector<std::function<Restorer()>> t;
  return t;
}
}  // namespace

void regkeep(std::function<Restorer()> take) { takers().push_back(std::move(take)); }

SessionKeep::SessionKeep() {
  back_.push_back(keepcopy(telvadata));
  back_.push_back(keepcopy(selectdata));
  back_.push_back(keepcopy(spectradata));
  std::string level;
  if (getvar("level", level)) back_.push_back([level] { setvar("level", level); });
  for (const auto& take : takers()) back_.push_back(take());
}

void SessionKeep::restore() {
  for (auto& r : back_) r();
  back_.clear();
}
