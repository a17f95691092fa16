// The one instance of the interpreter state, and its output units.
#include "mervol/mervoldata.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

MervolData mervoldata;

namespace {

// Length of a regular file; -1 for anything else.
long long regular_length(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

}  // namespace

bool MervolData::openredir(int u, const std::string& name, bool append) {
  closeunit(u);
  OutUnit unit;
  unit.target = OutFile::resolve(name);
  if (unit.target.empty() || !OutFile::writable(unit.target)) return false;
  struct stat st {};
  bool regular = ::stat(unit.target.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  std::string path = unit.target;
  if (!append && regular) {
    if (!OutFile::beside(unit.target, unit.temp)) return false;
    path = unit.temp;
  }
  unit.file = std::make_unique<std::ofstream>(path, append ? std::ios::app : std::ios::trunc);
  if (!unit.file->is_open()) {
    if (!unit.temp.empty()) std::remove(unit.temp.c_str());
    return false;
  }
  unit.base = append ? regular_length(unit.target) : -1;
  units[u] = std::move(unit);
  return true;
}

bool MervolData::settle(int u, bool held) {
  auto it = units.find(u);
  if (it == units.end() || it->second.target.empty() || !it->second.file) return true;
  OutUnit& unit = it->second;
  unit.file->flush();
  bool ok = unit.file->good();
  // A child of a parallel loop shares the file with its parent, which puts
  // it in place.
  if (child || (ok && held)) return ok;
  if (ok && !unit.temp.empty()) {
    ok = std::rename(unit.temp.c_str(), unit.target.c_str()) == 0;
    if (ok) unit.temp.clear();
  }
  if (ok) {
    unit.base = regular_length(unit.target);
    return true;
  }
  if (unit.temp.empty() && unit.base >= 0) {
    unit.file->close();
    if (::truncate(unit.target.c_str(), unit.base) != 0) unit.base = -1;
  }
  closeunit(u);
  return false;
}

void MervolData::closeunit(int u) {
  auto it = units.find(u);
  if (it == units.end()) return;
  if (it->second.file) it->second.file->close();
  if (!it->second.temp.empty()) std::remove(it->second.temp.c_str());
  units.erase(it);
}
