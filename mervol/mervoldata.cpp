// The one instance of the interpreter state, and its output units.
#include "mervol/mervoldata.h"

#include "mervol/lineblocks.h"

MervolData mervoldata;

bool MervolData::openredir(int u, const std::string& name, bool append) {
  // The file may be another process's now: the lines so far go out before
  // this one waits for it.
  lineblocks::flush();
  closeunit(u);
  OutUnit unit;
  unit.target = name;
  unit.out = std::make_unique<OutFile>();
  if (!unit.out->open(name, append)) return false;
  units[u] = std::move(unit);
  return true;
}

bool MervolData::resume(int u) {
  auto it = units.find(u);
  if (it == units.end() || !it->second.out) return false;
  if (it->second.out->active()) return true;
  if (it->second.out->open(it->second.target, true)) return true;
  units.erase(it);
  return false;
}

bool MervolData::settle(int u, bool held) {
  auto it = units.find(u);
  if (it == units.end() || !it->second.out || !it->second.out->active()) return true;
  OutFile& out = *it->second.out;
  if (held || !out.owned()) {
    // A macro's redirection, or one a parent process opened: flushed into
    // the file; its own command or the parent puts it in place.
    if (!out.stream().flush().fail()) return true;
    if (!out.owned()) return false;
  } else if (out.commit()) {
    return true;
  }
  closeunit(u);
  return false;
}

void MervolData::closeunit(int u) {
  auto it = units.find(u);
  if (it == units.end()) return;
  if (it->second.out && it->second.log) it->second.out->commit();
  else if (it->second.out) it->second.out->discard();
  units.erase(it);
}
