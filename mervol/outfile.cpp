// Output through a temporary file in the target's directory, renamed over
// the target on success.
#include "mervol/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {
OutFile::CommitHook g_hook = nullptr;
}  // namespace

OutFile::CommitHook OutFile::set_commit_hook(CommitHook hook) {
  CommitHook old = g_hook;
  g_hook = hook;
  return old;
}

OutFile::~OutFile() { discard(); }

bool OutFile::open(const std::string& name, bool append) {
  discard();
  append_ = append;
  direct_ = false;
  fs::path p(name);
  if (p.empty()) return false;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(p, ec))) {
    p = fs::weakly_canonical(p, ec);
    if (ec) return false;
  }
  target_ = p.string();
  struct stat st {};
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return false;
  if (exists && ::access(target_.c_str(), W_OK) != 0) return false;
  // A file nobody may write is kept also where the process could override
  // its mode (the superuser): the mode says it is not to be replaced.
  if (exists && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return false;
  fs::path dir = p.parent_path();
  std::string pattern = (dir.empty() ? std::string(".") : dir.string()) + "/." +
                        p.filename().string() + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = exists && !S_ISREG(st.st_mode) ? -1 : ::mkstemp(buf.data());
  if (fd < 0) {
    if (!exists) return false;
    // Devices, pipes and files in a directory closed to new files cannot be
    // replaced: their output is held until commit.
    direct_ = true;
    buffer_.str("");
    buffer_.clear();
    return true;
  }
  temp_ = buf.data();
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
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
