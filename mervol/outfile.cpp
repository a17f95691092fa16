// Output through a temporary file in the target's directory, renamed over
// the target on success.
#include "mervol/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "mervol/messages.h"

namespace fs = std::filesystem;

namespace {
OutFile::CommitHook g_hook = nullptr;
OutFile::TempHook g_temphook = nullptr;

// A new file beside the target, opened; -1 when the folder takes none. The
// name's length does not depend on the target's, so every name a folder
// holds has room for it.
int maketemp(const fs::path& dir, const std::string& target, std::string& temp) {
  temp.clear();
  if (g_temphook && g_temphook(target)) return -1;
  std::string pattern = (dir.empty() ? std::string(".") : dir.string()) + "/.dmXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd >= 0) temp = buf.data();
  return fd;
}

void refused(const fs::path& dir) {
  std::string d = dir.empty() ? std::string(".") : dir.string();
  std::error_code ec;
  if (fs::is_directory(d, ec)) errmsg("No file can be made in the folder " + strq(d) + ".");
}
}  // namespace

OutFile::TempHook OutFile::set_temp_hook(TempHook hook) {
  TempHook old = g_temphook;
  g_temphook = hook;
  return old;
}

bool OutFile::writable(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode) || ::access(name.c_str(), W_OK) != 0) return false;
  // A file nobody may write is kept also where the process could override
  // its mode (the superuser): the mode says it is not to be replaced.
  return !(S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0);
}

OutFile::CommitHook OutFile::set_commit_hook(CommitHook hook) {
  CommitHook old = g_hook;
  g_hook = hook;
  return old;
}

OutFile::~OutFile() { discard(); }

std::string OutFile::resolve(const std::string& name) {
  fs::path p(name);
  std::error_code ec;
  if (!p.empty() && fs::is_symlink(fs::symlink_status(p, ec))) {
    p = fs::weakly_canonical(p, ec);
    if (ec) return "";
  }
  return p.string();
}

bool OutFile::beside(const std::string& target, std::string& temp) {
  fs::path dir = fs::path(target).parent_path();
  int fd = maketemp(dir, target, temp);
  if (fd < 0) return refused(dir), false;
  struct stat st {};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return true;
}

bool OutFile::open(const std::string& name, bool append) {
  discard();
  append_ = append;
  direct_ = false;
  target_ = resolve(name);
  if (target_.empty() || !writable(target_)) return false;
  struct stat st {};
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // Devices and pipes cannot be replaced and hold no contents to lose:
    // their output is held until commit.
    direct_ = true;
    buffer_.str("");
    buffer_.clear();
    return true;
  }
  if (!beside(target_, temp_)) return false;
  file_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) return discard(), false;
  if (append && exists) {
    std::ifstream old(target_, std::ios::binary);
    if (!old.is_open()) return discard(), false;
    if (old.peek() != std::ifstream::traits_type::eof()) file_ << old.rdbuf();
    if (!file_) return discard(), false;
  }
  return true;
}

std::ostream& OutFile::stream() { return direct_ ? static_cast<std::ostream&>(buffer_) : file_; }

bool OutFile::commit() {
  if (active() && g_hook && g_hook(target_)) {
    discard();
    return false;
  }
  if (direct_) {
    direct_ = false;
    std::ofstream out(target_, std::ios::binary | (append_ ? std::ios::app : std::ios::trunc));
    if (!out.is_open()) return false;
    out << buffer_.str();
    out.close();
    buffer_.str("");
    return !out.fail();
  }
  if (temp_.empty()) return false;
  file_.close();
  bool ok = !file_.fail() && std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (ok) temp_.clear();
  discard();
  return ok;
}

void OutFile::discard() {
  if (file_.is_open()) file_.close();
  file_.clear();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
  direct_ = false;
  buffer_.str("");
}
