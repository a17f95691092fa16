// Output that keeps the file it replaces: through a temporary file beside the
// target renamed over it, or written in place with the old contents kept
// beside it, or written through to a device, pipe or standard stream.
#include "mervol/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "mervol/messages.h"

namespace fs = std::filesystem;

namespace {
OutFile::CommitHook g_hook = nullptr;
OutFile::TempHook g_temphook = nullptr;

// The outputs this process has open on regular files: a second output to
// the same file would overwrite the first's. Never destroyed, so that an
// output of static storage (the plot document) still open at exit can leave it.
std::vector<const OutFile*>& opened() {
  static auto* v = new std::vector<const OutFile*>;
  return *v;
}

// The key of the held protocol file; empty when none is held.
std::string& heldkey() {
  static std::string k;
  return k;
}

void clash(const std::string& name) { errmsg("The file " + strq(name) + " is already being written."); }

// Writes all of `n` bytes; false on any failure (a full disk, a file-size
// limit, a closed pipe). A pipe or socket whose reader has gone fails the
// write, said by its writer, instead of ending the session.
bool writeall(int fd, const char* p, size_t n) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool held = ::sigaction(SIGPIPE, &ignore, &old) == 0;
  bool ok = true;
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    n -= size_t(w);
  }
  if (held) ::sigaction(SIGPIPE, &old, nullptr);
  return ok;
}

// A stream buffer over a file descriptor whose writes fail visibly: the
// stream's bad bit is set by the first write the system refuses.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
  ~FdBuf() override { sync(); }
  // Forgets what is buffered (an output dropped).
  void drop() { setp(buf_.data(), buf_.data() + buf_.size()); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const size_t n = size_t(pptr() - pbase());
    const bool ok = !failed_ && writeall(fd_, pbase(), n);
    drop();
    failed_ = !ok;
    return ok ? 0 : -1;
  }

 private:
  int fd_;
  bool failed_ = false;
  std::vector<char> buf_;
};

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

bool copyfile(const std::string& from, int to) {
  std::ifstream in(from, std::ios::binary);
  if (!in.is_open()) return false;
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    if (in.gcount() > 0 && !writeall(to, buf.data(), size_t(in.gcount()))) return false;
  }
  return in.eof();
}

// True when the file carries extended attributes (an access list, a
// label, a user's notes): a new file would not have them.
bool attributes(const std::string& file) {
  const ssize_t n = ::listxattr(file.c_str(), nullptr, 0);
  return n != 0 && !(n < 0 && (errno == ENOTSUP || errno == ENOSYS));
}

bool same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What identifies the target among the open outputs: the file itself, or
// for a file not yet made its full name.
std::string filekey(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return "i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code ec;
  return "p" + fs::weakly_canonical(fs::absolute(target, ec), ec).string();
}
}  // namespace

void OutFile::hold(const std::string& name) {
  struct stat st {};
  const std::string target = resolve(name);
  // Only a regular file can be overwritten: a device or stream is shared.
  const bool regular = !target.empty() && (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode));
  heldkey() = regular && stdstream(name) < 0 ? filekey(target) : "";
}

bool OutFile::busy(const std::string& name) {
  const std::string target = resolve(name);
  if (target.empty()) return false;
  const std::string key = filekey(target);
  for (const OutFile* o : opened())
    if (o->owned() && o->key_ == key) return clash(name), true;
  return false;
}

OutFile::TempHook OutFile::set_temp_hook(TempHook hook) {
  TempHook old = g_temphook;
  g_temphook = hook;
  return old;
}

OutFile::CommitHook OutFile::set_commit_hook(CommitHook hook) {
  CommitHook old = g_hook;
  g_hook = hook;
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

int OutFile::stdstream(const std::string& name) {
  struct stat a {}, b {};
  if (name.empty() || ::stat(name.c_str(), &a) != 0) return -1;
  for (int fd : {1, 2})
    if (::fstat(fd, &b) == 0 && same(a, b)) return fd;
  // The input is refused where writing it would change what is read: a
  // file, or a pipe or socket whose other end the session reads its
  // commands from (what is written there would be run).
  if ((S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode) || S_ISSOCK(a.st_mode)) && ::fstat(0, &b) == 0 && same(a, b))
    return 0;
  return -1;
}

OutFile::~OutFile() { discard(); }

std::string OutFile::resolve(const std::string& name) {
  if (name.empty()) return "";
  struct stat st {};
  // A device or pipe reached through a link is opened through the link: the
  // links of /proc name no file that could be made.
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return name;
  std::string p = name;
  for (int hop = 0; hop < 40; ++hop) {
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return "";
    std::string to(buf.data(), size_t(n));
    fs::path dir = fs::path(p).parent_path();
    p = to.empty() || to[0] == '/' || dir.empty() ? to : (dir / to).string();
  }
  return "";
}

bool OutFile::beside(const std::string& target, std::string& temp) {
  fs::path dir = fs::path(target).parent_path();
  int fd = maketemp(dir, target, temp);
  if (fd < 0) return refused(dir), false;
  struct stat st {};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 0777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return true;
}

bool OutFile::owned() const { return active() && owner_ == ::getpid(); }

bool OutFile::open(const std::string& name, bool append) {
  discard();
  append_ = append;
  owner_ = ::getpid();
  const int std = stdstream(name);
  if (std == 0) return false;
  if (std > 0) {
    target_ = name;
    std_ = std;
    mode_ = Mode::stream;
    return true;
  }
  target_ = resolve(name);
  if (target_.empty() || !writable(target_)) return false;
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd_ < 0) return false;
    fdbuf_ = std::make_unique<FdBuf>(fd_);
    fdstream_ = std::make_unique<std::ostream>(fdbuf_.get());
    mode_ = Mode::direct;
    return true;
  }
  key_ = filekey(target_);
  bool taken = key_ == heldkey();
  for (const OutFile* o : opened()) taken = taken || (o != this && o->owned() && o->key_ == key_);
  if (taken) {
    clash(name);
    key_.clear();
    return false;
  }
  if (!open_regular(exists, append)) {
    release();
    return false;
  }
  opened().push_back(this);
  return true;
}

bool OutFile::open_regular(bool exists, bool append) {
  struct stat st {};
  if (exists && ::stat(target_.c_str(), &st) != 0) return false;
  if (exists && append) {
    // An append keeps the file: it is extended in place and cut back to its
    // old length when the write fails.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    base_ = st.st_size;
    mode_ = Mode::inplace;
  } else {
    if (!beside(target_, temp_)) return false;
    struct stat tmp {};
    const bool keeps = !exists || (::stat(temp_.c_str(), &tmp) == 0 && st.st_nlink == 1 &&
                                   st.st_uid == tmp.st_uid && st.st_gid == tmp.st_gid &&
                                   (st.st_mode & 07000) == 0 && !attributes(target_));
    if (keeps) {
      file_.open(temp_, std::ios::binary | std::ios::trunc);
      if (!file_.is_open()) return false;
      mode_ = Mode::rename;
      return true;
    }
    // A new file would not be this one (another link to it, another owner
    // or group, special mode bits, extended attributes): the old contents
    // go beside it and the file itself is written.
    backup_.swap(temp_);
    int b = ::open(backup_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool saved = b >= 0 && ::fchmod(b, 0600) == 0 && copyfile(target_, b);
    if (b >= 0) saved = ::close(b) == 0 && saved;
    if (!saved) {
      // Written in place without its old contents kept, a failing write
      // would lose them: the file is refused, saying why.
      if (::access(target_.c_str(), R_OK) != 0)
        errmsg("The file " + strq(target_) + " cannot be read: its old contents cannot be kept while it is written.");
      else
        errmsg("The old contents of " + strq(target_) + " cannot be kept beside it while it is written.");
      return false;
    }
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    mode_ = Mode::inplace;
  }
  fdbuf_ = std::make_unique<FdBuf>(fd_);
  fdstream_ = std::make_unique<std::ostream>(fdbuf_.get());
  return true;
}

std::ostream& OutFile::stream() {
  switch (mode_) {
    case Mode::stream: return std_ == 2 ? std::cerr : std::cout;
    case Mode::direct:
    case Mode::inplace: return *fdstream_;
    default: return file_;
  }
}

// Puts the old contents of a file written in place back.
bool OutFile::restore() {
  if (append_) return ::ftruncate(fd_, base_) == 0;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  return copyfile(backup_, fd_);
}

bool OutFile::finish() {
  if (!owned()) {
    // Output a parent opened before this process was forked: flushed into
    // the file they share; the parent puts it in place.
    bool ok = !stream().flush().fail();
    if (mode_ == Mode::rename) file_.close(), ok = ok && !file_.fail();
    return ok;
  }
  const bool hooked = g_hook && g_hook(target_);
  switch (mode_) {
    case Mode::stream:
    case Mode::direct: return !stream().flush().fail() && !hooked;
    case Mode::rename: {
      file_.close();
      bool ok = !file_.fail() && !hooked && std::rename(temp_.c_str(), target_.c_str()) == 0;
      if (ok) temp_.clear();
      return ok;
    }
    case Mode::inplace: {
      bool ok = !fdstream_->flush().fail() && !hooked;
      if (!ok && !restore()) {
        errmsg("The old contents of " + strq(target_) + " are kept in " + strq(backup_) + ".");
        backup_.clear();
      }
      return ok;
    }
    default: return false;
  }
}

bool OutFile::commit() {
  if (!active()) return false;
  const bool ok = finish();
  release();
  return ok;
}

void OutFile::discard() {
  if (!active()) return;
  if (owned()) {
    if (auto* b = dynamic_cast<FdBuf*>(fdbuf_.get())) b->drop();
    if (mode_ == Mode::inplace && !restore()) {
      errmsg("The old contents of " + strq(target_) + " are kept in " + strq(backup_) + ".");
      backup_.clear();
    }
  } else if (mode_ == Mode::rename) {
    // A parent's temporary file is the parent's to remove.
    file_.close();
    temp_.clear();
  } else {
    backup_.clear();
  }
  release();
}

void OutFile::release() {
  fdstream_.reset();
  fdbuf_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (file_.is_open()) file_.close();
  file_.clear();
  if (owner_ == ::getpid()) {
    if (!temp_.empty()) std::remove(temp_.c_str());
    if (!backup_.empty()) std::remove(backup_.c_str());
  }
  temp_.clear();
  backup_.clear();
  key_.clear();
  mode_ = Mode::none;
  auto& v = opened();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
