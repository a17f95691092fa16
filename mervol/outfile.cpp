// Output that keeps the file it replaces: through a temporary file beside the
// target renamed over it, or written in place with the old contents kept
// beside it, or written through to a device, pipe or standard stream.
#include "mervol/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "mervol/lineblocks.h"
#include "mervol/lockwait.h"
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

// The environment variable by which a program started by `system` learns
// the files its caller writes in place (their keys, blank-separated).
constexpr const char* kCallerFiles = "DUOMARK_CALLER_FILES";

// How many of the processes that started this one (each by `system`) hold
// the file: its key's count in the environment.
int callerdepth(const std::string& key) {
  const char* v = std::getenv(kCallerFiles);
  if (!v || key.empty()) return 0;
  const std::string held = std::string(" ") + v + " ";
  int n = 0;
  for (size_t at = held.find(" " + key + " "); at != std::string::npos; at = held.find(" " + key + " ", at + 1))
    ++n;
  return n;
}

bool callerheld(const std::string& key) { return callerdepth(key) > 0; }

// The process whose pass of a parallel loop this process is (0 for none):
// it lets go of the files of its own pass without waiting for this one.
pid_t g_forkparent = 0;

// Takes the file open in `fd` for this output alone. A file that no caller
// holds is locked whole (flock); one that callers hold (which keep their
// locks while the program they started runs) is locked by one byte of its
// own per depth of such programs, a lock of the open file that the callers'
// locks do not block: the passes of a parallel loop of one such program
// take turns, and the programs they start in turn lock the next byte.
// 0 when taken (or the file system has no locks); 1 when the holder is a
// process that started this one by running a program (it waits for this
// one), 2 when the holders wait for this process in another way (their
// programs wait for locks this process or its callers hold): the lock is
// not waited for then; -1 on another failure.
int lockfd(int fd, int depth) {
  switch (lockwait::take(fd, depth == 0 ? -1 : depth - 1)) {
    case lockwait::taken: return 0;
    case lockwait::caller: return 1;
    case lockwait::circle: return 2;
    default: return -1;
  }
}

void clash(const std::string& name) { errmsg("The file " + strq(name) + " is already being written."); }

// Writes all of `n` bytes; false on any failure (a full disk, a file-size
// limit, a closed pipe). A pipe or socket whose reader has gone fails the
// write, said by its writer, instead of ending the session.
bool writeall(int fd, const char* p, size_t n, size_t* done = nullptr) {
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
    if (done) *done += size_t(w);
  }
  if (held) ::sigaction(SIGPIPE, &old, nullptr);
  return ok;
}

// The lines the passes of a parallel loop write to an output they inherited
// (a macro run with ">" or ">>" around the loop), in a table shared by the
// process that starts passes and all its passes (made before the first pass
// starts). While passes run, every write to such an output, theirs and the
// parent's, goes out under one lock shared by them all, a pass noting the
// stretch [from, to) it writes before it writes it; the parent that sees a
// pass ended by a signal takes that pass's stretches out, moving the later
// bytes down, and every process goes on at the file's new end. The lock is
// a robust mutex: one held by a pass that died is taken over, and the write
// it was making ends where the file then ends.
// Plain data without initializers: the table is made in place in zeroed
// memory of which only the pages used are ever touched.
struct Stretch {
  pid_t pid;  // 0: free
  int next;   // the next free entry
  dev_t dev;
  ino_t ino;
  off_t from, to;
};
constexpr int kStretches = 1 << 19;
constexpr int kTorn = 16;   // writes of passes that died holding the lock
constexpr int kShort = 64;  // passes whose stretches did not all fit
struct Stretches {
  pthread_mutex_t mu;
  int pending;  // the stretch being written under the lock, -1 for none
  int torn[kTorn];
  int ntorn;
  int top;   // entries below it have been used
  int free;  // the first free entry below top, -1 for none
  struct Short {
    pid_t pid;
    dev_t dev;
    ino_t ino;
  } shortof[kShort];
  int nshort;
  bool allshort;  // more passes than shortof holds
  Stretch s[kStretches];
};
Stretches* g_stretches = nullptr;
int g_stretchlimit = kStretches;  // lowered by a test
// This process, as known since the last fork, and how many passes it
// started are still running.
pid_t g_self = 0;
volatile sig_atomic_t g_nkids = 0;
// This process is a pass: its stretches are noted.
bool g_pass = false;

void makestretches() {
  if (g_stretches) return;
  void* m = ::mmap(nullptr, sizeof(Stretches), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                   0);
  if (m == MAP_FAILED) return;
  auto* s = new (m) Stretches;
  // The rest is zero as mapped: entries are taken from `top` up.
  s->pending = -1;
  s->free = -1;
  pthread_mutexattr_t a;
  if (::pthread_mutexattr_init(&a) != 0) return void(::munmap(m, sizeof(Stretches)));
  const bool ok = ::pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED) == 0 &&
                  ::pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST) == 0 && ::pthread_mutex_init(&s->mu, &a) == 0;
  ::pthread_mutexattr_destroy(&a);
  if (!ok) return void(::munmap(m, sizeof(Stretches)));
  g_stretches = s;
}

// Ends a stretch that a pass that died holding the lock was writing, at
// `end`, where its file now ends.
void mendtorn(dev_t dev, ino_t ino, off_t end) {
  Stretches& t = *g_stretches;
  for (int k = 0; k < t.ntorn;) {
    Stretch& s = t.s[t.torn[k]];
    if (s.pid == 0 || (s.dev == dev && s.ino == ino)) {
      if (s.pid != 0) s.to = std::max(s.from, std::min(s.to, end));
      t.torn[k] = t.torn[--t.ntorn];
    } else {
      ++k;
    }
  }
}

constexpr int kSpins = 1000;
void lockstretches() {
  Stretches& t = *g_stretches;
  // Held for one write: waited for by spinning a while before sleeping,
  // which would cost each line a switch of processes.
  int r = ::pthread_mutex_trylock(&t.mu);
  for (int spin = 0; r == EBUSY && spin < kSpins; ++spin) {
    __builtin_ia32_pause();
    r = ::pthread_mutex_trylock(&t.mu);
  }
  // Slept for a while at a time: a pass ended by a signal just as the
  // holder letting go woke it takes the wake-up with it, and the others
  // would sleep on.
  while (r == EBUSY || r == EINTR || r == ETIMEDOUT) {
    struct timespec until {};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += 20 * 1000 * 1000;
    if (until.tv_nsec >= 1000 * 1000 * 1000) until.tv_nsec -= 1000 * 1000 * 1000, ++until.tv_sec;
    r = ::pthread_mutex_clocklock(&t.mu, CLOCK_MONOTONIC, &until);
  }
  if (r != EOWNERDEAD) return;
  // Its holder died in the middle of a write: the stretch it noted ends
  // where the file ends when it is next written or cut.
  ::pthread_mutex_consistent(&t.mu);
  if (t.pending >= 0) {
    if (t.ntorn < kTorn) t.torn[t.ntorn++] = t.pending;
    else t.s[t.pending].to = t.s[t.pending].from;  // left in the file
    t.pending = -1;
  }
}

void unlockstretches() { ::pthread_mutex_unlock(&g_stretches->mu); }

// Notes that a stretch of this pass in the file could not be noted.
void noteshort(dev_t dev, ino_t ino) {
  Stretches& t = *g_stretches;
  for (int k = 0; k < t.nshort; ++k)
    if (t.shortof[k].pid == g_self && t.shortof[k].dev == dev && t.shortof[k].ino == ino) return;
  if (t.nshort < kShort) t.shortof[t.nshort++] = Stretches::Short{g_self, dev, ino};
  else t.allshort = true;
}

// The entry of a new stretch; -1 when the table is full.
int takestretch() {
  Stretches& t = *g_stretches;
  int i = t.free;
  if (i >= 0) t.free = t.s[i].next;
  else if (t.top < g_stretchlimit) i = t.top++;
  return i;
}

void freestretch(int i) {
  Stretches& t = *g_stretches;
  t.s[i].pid = 0;
  t.s[i].next = t.free;
  t.free = i;
}

// What a writer knows of the file it writes while passes run.
struct SharedFile {
  int last = -1;    // the last stretch this process noted in it
  pid_t known = 0;  // the process that looked the file up
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// Writes `n` bytes to the file open in `fd` under the lock of the passes,
// at its end, where every process of the loop goes on; a pass notes the
// stretch first (extending its last one when the new one follows it). The
// file of an `inherited` output is looked up once: its descriptor is not
// changed in this process. False on a failure.
bool sharedwrite(int fd, const char* p, size_t n, SharedFile& f, bool inherited) {
  if (g_pass && inherited && f.known != g_self) {
    struct stat st {};
    f.known = ::fstat(fd, &st) == 0 ? g_self : 0;
    f.regular = f.known != 0 && S_ISREG(st.st_mode);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  }
  // A file not known to be regular may be a pipe whose reader has gone:
  // SIGPIPE is held off, outside the lock.
  const bool regular = g_pass && inherited && f.regular;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const bool held = !regular && ::sigaction(SIGPIPE, &ignore, &old) == 0;
  lockstretches();
  Stretches& t = *g_stretches;
  int i = -1;
  off_t from = -1;
  bool follows = false;
  if (regular || t.ntorn > 0) {
    // The place of the write: the file's end, where every writer of the
    // loop goes on (a descriptor that does not append is moved there).
    from = ::lseek(fd, 0, SEEK_END);
    struct stat st {};
    if (!regular && from >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) mendtorn(st.st_dev, st.st_ino, from);
  }
  if (regular && from >= 0) {
    if (t.ntorn > 0) mendtorn(f.dev, f.ino, from);
    const int last = f.last;
    follows = last >= 0 && last < t.top && t.s[last].pid == g_self && t.s[last].dev == f.dev &&
              t.s[last].ino == f.ino && t.s[last].to == from;
    i = n == 0 ? -1 : follows ? last : takestretch();
    if (i < 0 && n > 0) {
      noteshort(f.dev, f.ino);
    } else if (i >= 0 && !follows) {
      Stretch& s = t.s[i];
      s.dev = f.dev, s.ino = f.ino, s.from = from, s.to = from, s.pid = g_self;
    }
    if (i >= 0) t.s[i].to = from + off_t(n), t.pending = i;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < n) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += size_t(w);
  }
  if (i >= 0 && done > 0) {
    // An appending descriptor wrote at the file's end, past the lines a
    // program appended (unlocked) since the end was looked up: the stretch
    // is where the bytes went, a new one when the last one cannot grow.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    const off_t at = end >= off_t(done) ? end - off_t(done) : from;
    bool fresh = !follows;
    if (at != from && follows) {
      t.s[i].to = from;
      t.pending = -1;
      i = takestretch();
      if (i < 0) noteshort(f.dev, f.ino);
      else t.s[i].dev = f.dev, t.s[i].ino = f.ino, t.s[i].pid = g_self;
      fresh = true;
    }
    if (i >= 0 && fresh) t.s[i].from = at;
    from = at;
  }
  if (i >= 0) t.s[i].to = from + off_t(done), f.last = i;
  t.pending = -1;
  unlockstretches();
  if (held) ::sigaction(SIGPIPE, &old, nullptr);
  return ok;
}

// A stream buffer over a file descriptor whose writes fail visibly: the
// stream's bad bit is set by the first write the system refuses.
class FdBuf : public std::streambuf {
 public:
  // A `whole` buffer (a log appended to) cuts a write that fails part-way
  // back off the file, so that no line stays torn.
  explicit FdBuf(int fd, bool whole = false) : fd_(fd), whole_(whole), owner_(::getpid()), buf_(1 << 16) {
    setp(buf_.data(), buf_.data() + buf_.size());
  }
  ~FdBuf() override { sync(); }
  // Forgets what is buffered (an output dropped).
  void drop() { setp(buf_.data(), buf_.data() + buf_.size()); }

 protected:
  int_type overflow(int_type c) override {
    const bool ok = shared() && lines() ? !failed_ : sync() == 0;
    if (!ok) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // A place in the file (a document's header filled in at its end): what is
  // buffered goes out first.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (sync() != 0) return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    return pos_type(off_type(::lseek(fd_, off_t(off), whence)));
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
  int sync() override {
    const size_t n = size_t(pptr() - pbase());
    size_t done = 0;
    const bool ok = !failed_ && (shared() ? sharedwrite(fd_, pbase(), n, file_, owner_ != g_self)
                                          : writeall(fd_, pbase(), n, &done));
    struct stat st {};
    if (!ok && whole_ && done > 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(done))
      (void)!::ftruncate(fd_, st.st_size - off_t(done));
    drop();
    failed_ = !ok;
    return ok ? 0 : -1;
  }

 private:
  // Written by the passes of a parallel loop and the process that started
  // them: an output this process inherited, or one its running passes did.
  // The protocol file (a log) keeps every line.
  bool shared() const { return g_stretches && !whole_ && (g_nkids > 0 || owner_ != g_self); }
  // A full buffer of a shared output goes out up to its last whole line,
  // the rest kept for the next write, so that no other process's line
  // falls into one of its own. False when it holds no whole line.
  bool lines() {
    char* end = pptr();
    while (end > pbase() && end[-1] != '\n') --end;
    if (end == pbase()) return false;
    const bool ok = !failed_ && sharedwrite(fd_, pbase(), size_t(end - pbase()), file_, owner_ != g_self);
    failed_ = !ok;
    const size_t rest = size_t(pptr() - end);
    std::memmove(buf_.data(), end, rest);
    drop();
    pbump(int(rest));
    return true;
  }

  int fd_;
  bool whole_;
  bool failed_ = false;
  pid_t owner_;     // the process that made the buffer
  SharedFile file_;  // the file as the passes' writes know it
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

// The temporary folder, where the old contents of a file whose own folder
// takes no new file are kept.
std::string tmpfolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// An existing file in a folder that takes no new file, when the temporary
// folder takes none either: its old contents could not be kept while it is
// written in place. Both places are named.
void nokeep(const std::string& target) {
  const fs::path dir = fs::path(target).parent_path();
  errmsg("The old contents of " + strq(target) + " cannot be kept while it is written: no file can be made in its "
         "folder " + strq(dir.empty() ? std::string(".") : dir.string()) + " nor in the temporary folder " +
         strq(tmpfolder()) + " (TMPDIR).");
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

// A stretch of an appended file that programs it started added (they
// append to the file in place while its writer waits for them): kept when
// the append fails.
struct Span {
  off_t from = 0, to = 0;
};
constexpr int kSpans = 16;

// A descriptor of its own on the file open in `fd` that reads and writes at
// given places (an append's own descriptor only appends); signal-safe.
int reopen(int fd) {
  char path[40] = "/proc/self/fd/";
  char digits[16];
  int n = 0;
  for (unsigned v = unsigned(fd); n == 0 || v > 0; v /= 10) digits[n++] = char('0' + v % 10);
  size_t at = std::strlen(path);
  while (n > 0) path[at++] = digits[--n];
  path[at] = '\0';
  return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// Cuts an appended file open in `fd` back to `base`, keeping the stretches
// in `kept` (in file order, moved down to follow each other); signal-safe.
bool cutback(int fd, off_t base, const Span* kept, int nkept) {
  if (nkept <= 0) return ::ftruncate(fd, base) == 0;
  const int rw = reopen(fd);
  if (rw < 0) return ::ftruncate(fd, base) == 0;
  char buf[1 << 14];
  off_t at = base;
  bool ok = true;
  for (int k = 0; ok && k < nkept; ++k) {
    for (off_t from = std::max(kept[k].from, at); ok && from < kept[k].to;) {
      const ssize_t n = ::pread(rw, buf, size_t(std::min<off_t>(off_t(sizeof buf), kept[k].to - from)), from);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file is shorter now
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::pwrite(rw, buf + done, size_t(n - done), at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += w, at += w;
      }
      from += n;
    }
  }
  ok = ok && ::ftruncate(rw, at) == 0;
  ::close(rw);
  return ok;
}

// What a signal handler needs to leave every file as it was when SIGTERM,
// SIGINT or SIGHUP ends the process in the middle of a write: the file
// beside to remove, or the file written in place with its old contents to
// put back. Plain data only, read by the handler.
struct Guard {
  volatile sig_atomic_t used = 0;
  pid_t pid = 0;
  int dir = -1;        // the target's folder
  int tdir = -1;       // the folder of `temp` when it is not the target's
  int fd = -1;         // the file written in place, -1 for a file beside
  int bfd = -1;        // its old contents, -1 for an append
  off_t base = 0;      // an appended file's old length
  Span kept[kSpans];   // the stretches after it that started programs added
  int nkept = 0;
  bool made = false;   // the appended file was made by this output
  char temp[NAME_MAX + 1] = {};  // the file beside (or the old contents) in `dir`
  char name[NAME_MAX + 1] = {};  // the appended file made by this output
};
constexpr int kGuards = 64;
Guard g_guards[kGuards];
// The signals that end the process by default and that a user, a timer or
// a reader gone from the session's output may send in the middle of a write.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2};

// Copies the old contents kept in `from` back over `to`; signal-safe.
bool putback(int from, int to) {
  if (::ftruncate(to, 0) != 0) return false;
  char buf[1 << 14];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::pwrite(to, buf + done, size_t(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
}

// The passes of parallel loops this process started and has not yet seen
// end: they may write into this process's files, so a stop signal is passed
// on to them and their end awaited before those files are put back.
constexpr int kKids = 1024;
volatile pid_t g_kids[kKids];

void stopkids(int sig) {
  for (int i = 0; i < kKids; ++i)
    if (g_kids[i] > 0) ::kill(g_kids[i], sig);
  for (int i = 0; i < kKids; ++i) {
    if (g_kids[i] <= 0) continue;
    while (::waitpid(g_kids[i], nullptr, 0) < 0 && errno == EINTR) {
    }
    g_kids[i] = 0;
  }
  g_nkids = 0;
}

// What a pass of a parallel loop writes, in a table shared by the process
// that starts passes and all its passes (made before the first pass
// starts). A pass ended where no handler runs (SIGKILL) leaves its entry
// behind: the next writer that takes the file's lock, or the process that
// started the pass when it sees the pass end, takes the pass's lines out
// (an append cut back to its old length, a file written anew given its old
// contents back, a file the pass made removed) and removes the files the
// pass kept beside (a file written beside to replace the target, old
// contents no longer needed). An entry of a file written in place is made
// once the lock is held and dropped before it is let go, so an entry of
// another process found under the lock is one whose process ended.
struct Writing {
  volatile pid_t pid = 0;  // 0: free; negative while being filled
  dev_t dev = 0;
  ino_t ino = 0;
  off_t base = 0;                // an append's old length
  Span kept[kSpans];             // the stretches after it that started programs added
  int nkept = 0;
  bool beside = false;           // `path` is a file beside, to be removed
  bool made = false;             // the file was made by the writer
  char path[PATH_MAX] = {};      // the file
  char backup[PATH_MAX] = {};    // its old contents when written anew, "" for an append
};
constexpr int kWritings = 64;
Writing* g_writing = nullptr;

// A protocol file found unwritable by one of the processes of a parallel
// loop (the passes and the process that started them), shared by them all.
struct LostLog {
  volatile int state = 0;  // 0: none; 1 while being filled; 2: `key` lost
  char key[PATH_MAX + 32] = {};
};
LostLog* g_lostlog = nullptr;

// A file written anew through a file beside that a pass of a parallel loop
// put in place for the process that opened it (see share), before the
// pass ran a program that may add to it: that process takes it up as its
// own file written in place, with these old contents, when it next looks
// (and puts them back itself when a stop signal ends it first). Filled
// before the file beside takes the name.
struct Switch {
  volatile pid_t owner = 0;    // the process whose output it is; 0: free
  dev_t dev = 0;               // the file written, in place from now on
  ino_t ino = 0;
  bool made = false;           // no file bore the name before
  char path[PATH_MAX] = {};    // the name
  char backup[PATH_MAX] = {};  // the old contents, beside it
};
constexpr int kSwitches = 16;
Switch* g_switch = nullptr;
// What lockname gives when the name bears the file this output writes.
constexpr int kOwnName = -2;

void sharewritings() {
  if (!g_lostlog) {
    void* m = ::mmap(nullptr, sizeof(LostLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) g_lostlog = new (m) LostLog;
  }
  if (!g_switch) {
    void* m = ::mmap(nullptr, sizeof(Switch) * kSwitches, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) g_switch = new (m) Switch[kSwitches];
  }
  if (g_writing) return;
  void* m = ::mmap(nullptr, sizeof(Writing) * kWritings, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (m != MAP_FAILED) g_writing = new (m) Writing[kWritings];
}

// The full name of the file `name` in the folder held open as `dir`.
std::string fullname(int dir, const std::string& name) {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), buf.data(), PATH_MAX);
  if (n <= 0) return "";
  return std::string(buf.data(), size_t(n)) + "/" + name;
}

// Removes the file `path` when it is still the file `dev`/`ino`.
void unlinkif(const char* path, dev_t dev, ino_t ino) {
  struct stat st {};
  if (path[0] && ::lstat(path, &st) == 0 && st.st_dev == dev && st.st_ino == ino) ::unlink(path);
}

// Takes entry `w` of an ended writer for this process; false when another
// took it first.
bool claim(Writing& w) {
  pid_t pid = w.pid;
  return pid > 0 && __atomic_compare_exchange_n(&w.pid, &pid, pid_t(0), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Standard output, which the passes of a parallel loop share with each
// other and with the process that started them, goes out in writes of
// whole lines, at most 4096 bytes each, while passes run (in a pass, to its
// end), so that the lines of two processes never mix; else in blocks, as
// the stream was set up. What is held goes out before a fork, at the end of
// every command and before the process waits.
// A program started by `system` meanwhile (this program again) writes to
// the same output: it learns so from the environment and does the same.
constexpr const char* kLinewise = "DUOMARK_LINEWISE";

void linewise(bool on) {
  if (on == lineblocks::used()) {
    lineblocks::flush();
    return;
  }
  lineblocks::use(on);
  if (on)
    ::setenv(kLinewise, "1", 1);
  else
    ::unsetenv(kLinewise);
}

// Started beside passes that share its standard output: line-wise to the end.
const bool g_startedlinewise = [] {
  const bool beside = std::getenv(kLinewise) != nullptr;
  if (beside) linewise(true);
  return beside;
}();

// Takes the lines of the ended writer of entry `w` out of the file open in
// `fd`, whose lock this process holds, and frees the entry. A file the
// writer made goes, while its name is still the file's.
void undo(Writing& w, int fd) {
  if (!claim(w)) return;
  struct stat st {};
  if (w.backup[0] == '\0') {
    if (::fstat(fd, &st) == 0 && st.st_size > w.base) (void)!cutback(fd, w.base, w.kept, w.nkept);
    if (w.made && w.base == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0) unlinkif(w.path, w.dev, w.ino);
    return;
  }
  const int old = ::open(w.backup, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (old >= 0 && putback(old, fd)) ::unlink(w.backup);
  if (old >= 0) ::close(old);
}

// Under the lock of the file open in `fd`: entries of writers that ended
// holding it are undone before this process writes.
void undostale(int fd) {
  if (!g_writing) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  for (int i = 0; i < kWritings; ++i) {
    Writing& w = g_writing[i];
    if (w.pid > 0 && !w.beside && w.pid != ::getpid() && w.dev == st.st_dev && w.ino == st.st_ino) undo(w, fd);
  }
}

// The stretches of the ended pass `pid` in the file open in `fd` (`st` its
// status) taken out under the lock of the passes: the later bytes move down
// over them, and the other passes' stretches with them. False when they
// cannot all be (the file cannot be read, or not all of them were noted).
// The places in `moved` (stretches that programs appended) move too.
bool cutstretches(int fd, const struct stat& st, pid_t pid, std::vector<std::pair<off_t, off_t>>& moved) {
  Stretches& t = *g_stretches;
  mendtorn(st.st_dev, st.st_ino, st.st_size);
  bool whole = !t.allshort;
  for (int k = 0; k < t.nshort; ++k)
    if (t.shortof[k].pid == pid && t.shortof[k].dev == st.st_dev && t.shortof[k].ino == st.st_ino) whole = false;
  std::vector<Span> cut;
  for (int i = 0; i < t.top; ++i) {
    const Stretch& s = t.s[i];
    if (s.pid == pid && s.dev == st.st_dev && s.ino == st.st_ino && std::min(s.to, st.st_size) > s.from)
      cut.push_back(Span{s.from, std::min(s.to, st.st_size)});
  }
  if (cut.empty()) return whole;
  std::sort(cut.begin(), cut.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  const int rw = reopen(fd);
  if (rw < 0) return false;
  std::vector<char> buf(1 << 16);
  off_t at = cut[0].from;
  bool ok = true;
  for (size_t k = 0; ok && k < cut.size(); ++k) {
    const off_t upto = k + 1 < cut.size() ? cut[k + 1].from : st.st_size;
    for (off_t from = cut[k].to; ok && from < upto;) {
      const ssize_t n = ::pread(rw, buf.data(), size_t(std::min<off_t>(off_t(buf.size()), upto - from)), from);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::pwrite(rw, buf.data() + done, size_t(n - done), at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += w;
      }
      at += n;
      from += n;
    }
  }
  ok = ok && ::ftruncate(rw, at) == 0;
  ::close(rw);
  if (!ok) return false;
  // How far a place in the file moves down: the bytes cut below it.
  std::vector<off_t> sum(cut.size() + 1, 0);
  for (size_t k = 0; k < cut.size(); ++k) sum[k + 1] = sum[k] + (cut[k].to - cut[k].from);
  auto down = [&](off_t x) {
    auto above = [](off_t v, const Span& c) { return v < c.from; };
    const size_t k = size_t(std::upper_bound(cut.begin(), cut.end(), x, above) - cut.begin());
    if (k == 0) return x;
    return x - sum[k - 1] - std::min(x, cut[k - 1].to) + cut[k - 1].from;
  };
  for (int i = 0; i < t.top; ++i) {
    Stretch& s = t.s[i];
    if (s.pid != 0 && s.pid != pid && s.dev == st.st_dev && s.ino == st.st_ino)
      s.from = down(s.from), s.to = down(s.to);
  }
  for (auto& m : moved) m = {down(m.first), down(m.second)};
  // A descriptor that does not append goes on at the new end.
  ::lseek(fd, 0, SEEK_END);
  return whole;
}

// Frees the stretches of the ended pass `pid` and its notes.
void forgetpass(pid_t pid) {
  Stretches& t = *g_stretches;
  int used = 0;
  for (int i = 0; i < t.top; ++i) {
    if (t.s[i].pid == pid) freestretch(i);
    used += t.s[i].pid != 0;
  }
  // Nothing noted: the table starts again from its first entry.
  if (used == 0) t.top = 0, t.free = -1;
  for (int k = 0; k < t.nshort;)
    if (t.shortof[k].pid == pid) t.shortof[k] = t.shortof[--t.nshort];
    else ++k;
}

// A file that a pass put in place for this process, not yet taken up, when
// a stop signal ends the process: its old contents back (a file that did
// not exist goes), or, when it did not take the name, the copy of the old
// contents removed; signal-safe.
void unswitch(Switch& s) {
  const int fd = ::open(s.path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  const bool there = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino;
  if (there && s.made) {
    ::unlink(s.path);
  } else if (there) {
    const int old = ::open(s.backup, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (old >= 0 && putback(old, fd)) ::unlink(s.backup);
    if (old >= 0) ::close(old);
  } else if (s.backup[0]) {
    ::unlink(s.backup);
  }
  if (fd >= 0) ::close(fd);
  s.owner = 0;
}

// A pass notes the file `fd` that it puts in place at `path` for the process
// `owner` that opened the output; null when the table is full or the names
// too long.
Switch* record(pid_t owner, int fd, const std::string& path, const std::string& backup, bool made) {
  struct stat st {};
  if (!g_switch || ::fstat(fd, &st) != 0 || path.empty() || path.size() >= PATH_MAX || backup.size() >= PATH_MAX)
    return nullptr;
  for (int i = 0; i < kSwitches; ++i) {
    Switch& s = g_switch[i];
    pid_t none = 0;
    if (!__atomic_compare_exchange_n(&s.owner, &none, -owner, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) continue;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.made = made;
    std::snprintf(s.path, sizeof s.path, "%s", path.c_str());
    std::snprintf(s.backup, sizeof s.backup, "%s", backup.c_str());
    __atomic_store_n(&s.owner, owner, __ATOMIC_RELEASE);
    return &s;
  }
  return nullptr;
}

void onstop(int sig) {
  const int saved = errno;
  const pid_t me = ::getpid();
  stopkids(sig);
  for (Guard& g : g_guards) {
    if (!g.used || g.pid != me) continue;
    bool kept = true;
    if (g.fd >= 0) kept = g.bfd >= 0 ? putback(g.bfd, g.fd) : cutback(g.fd, g.base, g.kept, g.nkept);
    // An appended file this output made goes again, while the name is still its.
    struct stat a {}, b {};
    if (g.made && kept && g.base == 0 && ::fstat(g.fd, &a) == 0 && a.st_size == 0 &&
        ::fstatat(g.dir, g.name, &b, AT_SYMLINK_NOFOLLOW) == 0 && same(a, b))
      ::unlinkat(g.dir, g.name, 0);
    // Old contents that could not be put back stay beside the file.
    if (g.temp[0] && kept) ::unlinkat(g.tdir >= 0 ? g.tdir : g.dir, g.temp, 0);
    g.used = 0;
  }
  for (int i = 0; g_writing && i < kWritings; ++i)
    if (g_writing[i].pid == me) g_writing[i].pid = 0;
  for (int i = 0; g_switch && i < kSwitches; ++i)
    if (g_switch[i].owner == me) unswitch(g_switch[i]);
  errno = saved;
  // Ended as the signal asks.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
}

// Installs the handler once, for the signals the process does not ignore.
void catchstops() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int sig : kStopSignals) {
    struct sigaction old {}, act {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (old.sa_handler != SIG_DFL) continue;  // someone else's handler stays
    act.sa_handler = onstop;
    sigemptyset(&act.sa_mask);
    for (int s : kStopSignals) sigaddset(&act.sa_mask, s);
    ::sigaction(sig, &act, nullptr);
  }
}

// Holds the stop signals while the guard table changes.
class Hold {
 public:
  Hold() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kStopSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Hold() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Fills entry `i` (or a free one when `i` is -1); its index, -1 when none is free.
int guard(int dir, int fd, int bfd, off_t base, const std::string& temp, int i = -1,
          const std::string& made = "", int tdir = -1, const std::vector<std::pair<off_t, off_t>>& kept = {}) {
  catchstops();
  Hold hold;
  for (int k = 0; i < 0 && k < kGuards; ++k)
    if (!g_guards[k].used || g_guards[k].pid != ::getpid()) i = k;
  if (i < 0) return -1;
  Guard& g = g_guards[i];
  g.used = 0;
  g.pid = ::getpid();
  g.dir = dir;
  g.tdir = tdir;
  g.fd = fd;
  g.bfd = bfd;
  g.base = base;
  g.nkept = 0;
  for (const auto& k : kept)
    if (g.nkept < kSpans) g.kept[g.nkept++] = Span{k.first, k.second};
  g.made = !made.empty();
  std::snprintf(g.temp, sizeof g.temp, "%s", temp.c_str());
  std::snprintf(g.name, sizeof g.name, "%s", made.c_str());
  g.used = 1;
  return i;
}

void unguard(int& i) {
  if (i < 0) return;
  Hold hold;
  if (g_guards[i].pid == ::getpid()) g_guards[i].used = 0;
  i = -1;
}

// Copies the extended attributes (an access list, a security label, a
// user's notes) of `from` onto the open file `to`; false when one cannot be.
bool copyattrs(const std::string& from, int to) {
  ssize_t n = ::listxattr(from.c_str(), nullptr, 0);
  if (n < 0) return errno == ENOTSUP || errno == ENOSYS;
  if (n == 0) return true;
  std::vector<char> names(size_t(n) + 1);
  n = ::listxattr(from.c_str(), names.data(), names.size());
  if (n < 0) return false;
  for (const char* p = names.data(); p < names.data() + n; p += std::strlen(p) + 1) {
    ssize_t len = ::getxattr(from.c_str(), p, nullptr, 0);
    if (len < 0) return false;
    std::vector<char> value(size_t(len) + 1);
    len = ::getxattr(from.c_str(), p, value.data(), value.size());
    if (len < 0 || ::fsetxattr(to, p, value.data(), size_t(len), 0) != 0) return false;
  }
  return true;
}

// The names of a file's extended attributes; false when they cannot be read.
bool attrnames(const std::string& path, int fd, std::vector<std::string>& out) {
  out.clear();
  ssize_t n = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
  if (n < 0) return errno == ENOTSUP || errno == ENOSYS;
  std::vector<char> names(size_t(n) + 1);
  n = fd >= 0 ? ::flistxattr(fd, names.data(), names.size()) : ::listxattr(path.c_str(), names.data(), names.size());
  if (n < 0) return false;
  for (const char* p = names.data(); p < names.data() + n; p += std::strlen(p) + 1) out.emplace_back(p);
  return true;
}

// Removes from the open file `to` the extended attributes that `from` lacks
// (an access list inherited from the folder's default one would open the
// file to users the old one kept out); false when one cannot be removed.
bool dropattrs(const std::string& from, int to) {
  std::vector<std::string> keep, have;
  if (!attrnames(from, -1, keep) || !attrnames("", to, have)) return false;
  for (const std::string& a : have)
    if (std::find(keep.begin(), keep.end(), a) == keep.end() && ::fremovexattr(to, a.c_str()) != 0) return false;
  return true;
}

std::string basename_of(const std::string& path) {
  const size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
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

pid_t OutFile::spawn() {
  catchstops();
  sharewritings();
  linewise(true);
  Hold hold;
  makestretches();
  if (g_self == 0) g_self = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The parent's passes are not this process's.
    for (int i = 0; i < kKids; ++i) g_kids[i] = 0;
    g_nkids = 0;
    g_forkparent = ::getppid();
    g_self = ::getpid();
    g_pass = true;
    lockwait::markpass();
  } else if (pid > 0) {
    g_nkids = g_nkids + 1;
    for (int i = 0; i < kKids; ++i)
      if (g_kids[i] <= 0) {
        g_kids[i] = pid;
        break;
      }
  }
  return pid;
}

void OutFile::lend(bool take) {
  static std::string saved;
  static bool had = false;
  if (!take) {
    const char* old = std::getenv(kCallerFiles);
    had = old != nullptr;
    saved = old ? old : "";
    std::string held = saved;
    bool passes = false;
    for (int i = 0; i < kKids; ++i) passes = passes || g_kids[i] > 0;
    for (const OutFile* c : opened()) {
      OutFile* o = const_cast<OutFile*>(c);
      o->takeup();
      // Passes of a parallel loop still write the file through the
      // descriptor they share with this process (its passes, or the process
      // whose pass this one is and the other passes), at its place, which
      // lines the program appends do not move: from now on every write of
      // theirs and this process's goes to the file's end.
      if ((passes || !o->owned()) && o->mode_ == Mode::inplace && o->fd_ >= 0 && !o->append_) {
        const int fl = ::fcntl(o->fd_, F_GETFL);
        if (fl >= 0) ::fcntl(o->fd_, F_SETFL, fl | O_APPEND);
      }
      if (o->mode_ == Mode::inplace && o->fd_ >= 0 && !o->key_.empty() && o->key_[0] == 'i') {
        held += (held.empty() ? "" : " ") + o->key_;
        if (o->owned()) o->marklent();
      }
    }
    ::setenv(kCallerFiles, held.c_str(), 1);
    return;
  }
  if (had)
    ::setenv(kCallerFiles, saved.c_str(), 1);
  else
    ::unsetenv(kCallerFiles);
  for (const OutFile* c : opened()) {
    OutFile* o = const_cast<OutFile*>(c);
    o->takeup();
    if (o->mode_ != Mode::inplace || o->fd_ < 0) continue;
    if (o->owned()) o->reattach(), o->rewritten();
    // A file written anew goes on after what the program wrote.
    if (!o->append_) ::lseek(o->fd_, 0, SEEK_END);
  }
}

// The output goes on in the file that now bears the target's name, also
// when the program put a new file in its place or removed it: its later
// lines would else go to a file that no name reaches. An append is then
// cut back, should it fail, to what the program left.
void OutFile::reattach() {
  struct stat a {}, b {};
  if (::fstat(fd_, &a) != 0) return;
  const bool there = ::fstatat(dir_, tname_.c_str(), &b, 0) == 0;
  if ((there && same(a, b)) || (there && !S_ISREG(b.st_mode))) return;
  const int flags = O_RDWR | O_NOCTTY | O_CLOEXEC | (append_ ? O_APPEND : 0) | (there ? 0 : O_CREAT | O_EXCL);
  const int fd = ::openat(dir_, tname_.c_str(), flags, a.st_mode & 07777);
  if (fd < 0) return;
  Hold hold;
  const bool ok = ::dup3(fd, fd_, O_CLOEXEC) == fd_;
  ::close(fd);
  if (!ok) return;
  key_ = filekey(target_);
  lock();
  struct stat now {};
  if (append_ && ::fstat(fd_, &now) == 0) base_ = now.st_size, made_ = !there, kept_.clear();
  guard_ = guard(dir_, fd_, bfd_, base_, backup_.empty() ? "" : basename_of(backup_), guard_, made_ ? tname_ : "",
                 bdir_);
  unnote();
  note();
}

// The first and last bytes of the first `size` bytes of the file written in
// place (read through a descriptor of its own: an append's is write-only);
// "?" when they cannot be read.
std::string OutFile::sample(off_t size) const {
  constexpr off_t kPart = 1 << 16;
  const int fd = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "?";
  std::string out;
  auto take = [&](off_t at, off_t n) {
    std::string part(size_t(n), '\0');
    ssize_t got = n > 0 ? ::pread(fd, part.data(), size_t(n), at) : 0;
    part.resize(got > 0 ? size_t(got) : 0);
    out += part;
  };
  take(0, std::min(size, kPart));
  if (size > kPart) take(std::max(kPart, size - kPart), size - std::max(kPart, size - kPart));
  ::close(fd);
  return out;
}

// Notes an append's length and bytes when a program it starts may write the
// file: a program that writes the file anew in place (this program with ">",
// or cp) leaves a file that the append's old length no longer fits.
void OutFile::marklent() {
  lent_ = -1;
  if (!append_ || mode_ != Mode::inplace) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return;
  lent_ = st.st_size;
  lentdev_ = st.st_dev;
  lentino_ = st.st_ino;
  lentsample_ = sample(lent_);
}

// Taken back after a program ran: an append whose file the program wrote
// anew (shorter now, or other bytes where the file stood) keeps what the
// program wrote when it fails or is stopped. Only the lines it writes from
// now on are its own: its earlier ones went with the old text. An append
// to which the program only added keeps the program's lines: should it
// fail, they are moved down over its own.
void OutFile::rewritten() {
  const off_t lent = lent_;
  lent_ = -1;
  if (lent < 0 || !append_ || mode_ != Mode::inplace) return;
  // Another file that took the name was taken up by reattach.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_dev != lentdev_ || st.st_ino != lentino_) return;
  const bool appended = st.st_size >= lent && (lentsample_ == "?" || sample(lent) == lentsample_);
  lentsample_.clear();
  if (appended && st.st_size == lent) return;
  Hold hold;
  if (appended && int(kept_.size()) < kSpans) {
    // The program appended: its lines stay should this append fail, where
    // they can be moved down over this output's own (a descriptor that
    // reads the file); else what the file holds now is kept.
    const int rw = reopen(fd_);
    if (rw >= 0) {
      ::close(rw);
      if (!kept_.empty() && kept_.back().second == lent) kept_.back().second = st.st_size;
      else kept_.emplace_back(lent, st.st_size);
    }
  }
  if (kept_.empty() || kept_.back().second != st.st_size) {
    base_ = st.st_size;
    kept_.clear();
  }
  made_ = made_ && !kept_.empty();
  guard_ = guard(dir_, fd_, -1, base_, "", guard_, made_ ? tname_ : "", -1, kept_);
  unnote();
  note();
}

// The old contents of a file written in place, kept in the temporary folder
// (a new file made there, named in `backup`, its folder held in bdir_).
bool OutFile::outside(std::string& backup) {
  const std::string dir = tmpfolder();
  std::string pattern = dir + "/.dmXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return false;
  ::close(fd);
  bdir_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (bdir_ < 0) return ::unlink(buf.data()), false;
  backup = buf.data();
  return true;
}

int OutFile::backupdir() const { return bdir_ >= 0 ? bdir_ : dir_; }

// The old contents of the target copied into a new file beside it, open in
// `bfd`; false (nothing left beside) when they cannot be.
bool OutFile::savecopy(std::string& backup, int& bfd) {
  if (!beside(target_, backup)) return false;
  const int old = ::openat(dir_, tname_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  bfd = ::openat(dir_, basename_of(backup).c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  const bool ok = old >= 0 && bfd >= 0 && ::fchmod(bfd, 0600) == 0 && putback(old, bfd);
  if (old >= 0) ::close(old);
  if (ok) return true;
  if (bfd >= 0) ::close(bfd);
  bfd = -1;
  ::unlinkat(dir_, basename_of(backup).c_str(), 0);
  backup.clear();
  return false;
}

bool OutFile::share() {
  if (mode_ != Mode::rename || (!owned() && !g_switch)) return true;
  if (fdstream_->flush().fail()) return false;
  // A pass of a parallel loop put the file in place already.
  if (takeup()) return true;
  // The file is taken as a file written in place is: another pass of a
  // parallel loop adding to it first ends, then its text is kept and the new
  // file, already locked, takes its name; a pass that opened the old file
  // meanwhile finds it gone once it has the lock and opens the new one.
  // Else that pass's lines would go to the old file, and this output's old
  // contents, put back should it fail, would take in another's lines.
  // A pass does so for the process that opened the output (a program it
  // runs may add to the file), noting it in the table that process reads.
  struct Close {
    int fd = -1;
    ~Close() {
      if (fd >= 0) ::close(fd);
    }
  } old;
  old.fd = lockname();
  if (old.fd == kOwnName) return old.fd = -1, takeup();
  struct stat st {};
  const bool exists = ::fstatat(dir_, tname_.c_str(), &st, 0) == 0;
  std::string backup;
  int bfd = -1;
  if (exists && !savecopy(backup, bfd)) return false;
  Switch* sw = owned() ? nullptr
                        : record(owner_, fd_, fullname(dir_, tname_),
                                 backup.empty() ? "" : fullname(dir_, basename_of(backup)), !exists);
  if (!owned() && !sw) {
    if (bfd >= 0) ::close(bfd), ::unlinkat(dir_, basename_of(backup).c_str(), 0);
    return false;
  }
  // The descriptor written so far goes on: the passes of a parallel loop
  // started before share it, and so its place in the file; one of its own
  // would write over their lines and they over its.
  const int fd = fd_;
  bool ok = fd >= 0;
  if (ok) lockfd(fd, callerdepth(filekey(target_)));
  if (ok) {
    // The file beside becomes the file, and the guard its old contents, at once.
    Hold hold;
    ok = ::renameat(dir_, basename_of(temp_).c_str(), dir_, tname_.c_str()) == 0;
    if (ok && owned())
      guard_ = guard(dir_, fd, bfd, 0, backup.empty() ? "" : basename_of(backup), guard_, exists ? "" : tname_);
  }
  if (!ok || !owned()) {
    if (sw && !ok) sw->owner = 0;
    if (bfd >= 0) ::close(bfd);
    if (!ok && bfd >= 0) ::unlinkat(dir_, basename_of(backup).c_str(), 0);
    return ok && takeup();
  }
  temp_.clear();
  backup_ = backup;
  bfd_ = bfd;
  base_ = 0;
  made_ = !exists;
  mode_ = Mode::inplace;
  key_ = filekey(target_);
  // Noted as written in place from now on: a pass ended by SIGKILL has its
  // text taken out and the old contents beside removed by its parent.
  unnote();
  note();
  return true;
}

// True when the file beside written by this output bears the target's
// name: a pass of a parallel loop put it in place (share). The output is
// written in place from then on; the process that opened it takes the old
// contents noted by that pass, to put back should the output fail.
bool OutFile::takeup() {
  if (mode_ != Mode::rename || fd_ < 0) return false;
  struct stat a {}, b {};
  if (::fstat(fd_, &a) != 0 || ::fstatat(dir_, tname_.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0 || !same(a, b))
    return false;
  if (owned()) {
    Switch* sw = nullptr;
    for (int i = 0; g_switch && !sw && i < kSwitches; ++i)
      if (g_switch[i].owner == owner_ && g_switch[i].dev == a.st_dev && g_switch[i].ino == a.st_ino) sw = &g_switch[i];
    const std::string backup = sw ? sw->backup : "";
    const int bfd = backup.empty() ? -1 : ::open(backup.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    Hold hold;
    made_ = sw && sw->made;
    backup_ = bfd >= 0 ? backup : "";
    bfd_ = bfd;
    guard_ = guard(dir_, fd_, bfd, 0, bfd >= 0 ? basename_of(backup) : "", guard_, made_ ? tname_ : "");
    if (sw) sw->owner = 0;
  }
  temp_.clear();
  base_ = 0;
  mode_ = Mode::inplace;
  key_ = filekey(target_);
  if (owned()) unnote(), note();
  return true;
}

bool OutFile::notelost(const std::string& name) {
  if (!g_lostlog) return true;
  const std::string target = resolve(name);
  const std::string key = target.empty() ? name : filekey(target);
  int none = 0;
  if (__atomic_compare_exchange_n(&g_lostlog->state, &none, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    std::snprintf(g_lostlog->key, sizeof g_lostlog->key, "%s", key.c_str());
    __atomic_store_n(&g_lostlog->state, 2, __ATOMIC_RELEASE);
    return true;
  }
  while (__atomic_load_n(&g_lostlog->state, __ATOMIC_ACQUIRE) == 1) ::sched_yield();
  return g_lostlog->state == 2 && key != g_lostlog->key;
}

bool OutFile::lostlog(const std::string& name) {
  if (!g_lostlog || __atomic_load_n(&g_lostlog->state, __ATOMIC_ACQUIRE) != 2) return false;
  const std::string target = resolve(name);
  return (target.empty() ? name : filekey(target)) == g_lostlog->key;
}

void OutFile::retrylog() {
  if (g_lostlog) __atomic_store_n(&g_lostlog->state, 0, __ATOMIC_RELEASE);
}

// The file that bears the target's name, open and locked: a pass writing
// it in place ends first. Another file may take the name meanwhile, so the
// name is looked at again under the lock. -1 when none bears the name,
// kOwnName (unlocked) when the file beside this output writes bears it.
int OutFile::lockname() const {
  for (int tries = 0; tries < 100; ++tries) {
    const int fd = ::openat(dir_, tname_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat own {}, now {};
    if (mode_ == Mode::rename && ::fstat(fd_, &own) == 0 && ::fstat(fd, &now) == 0 && same(own, now))
      return ::close(fd), kOwnName;
    const int r = lockfd(fd, callerdepth(filekey(target_)));
    struct stat a {}, b {};
    if (r != 0 || (::fstat(fd, &a) == 0 && ::fstatat(dir_, tname_.c_str(), &b, 0) == 0 && same(a, b))) return fd;
    ::close(fd);
  }
  return -1;
}

bool OutFile::samefile(const std::string& a, const std::string& b) {
  const std::string ta = resolve(a), tb = resolve(b);
  return !ta.empty() && !tb.empty() && filekey(ta) == filekey(tb);
}

bool OutFile::writes(const std::string& name) const {
  if (!active() || key_.empty()) return false;
  const std::string target = resolve(name);
  return !target.empty() && filekey(target) == key_;
}

std::vector<std::string>& OutFile::leftlines() {
  static std::vector<std::string> names;
  return names;
}

void OutFile::ended(pid_t pid, bool signalled) {
  bool more = false;
  {
    Hold hold;
    for (int i = 0; i < kKids; ++i) {
      if (g_kids[i] == pid) g_kids[i] = 0;
      more = more || g_kids[i] > 0;
    }
    if (g_nkids > 0) g_nkids = g_nkids - 1;
  }
  if (!more && g_forkparent == 0 && !g_startedlinewise) linewise(false);
  // A file the pass put in place for an output of this process.
  for (const OutFile* c : opened()) const_cast<OutFile*>(c)->takeup();
  leftlines().clear();
  if (g_stretches) {
    // The lines a pass ended by a signal wrote to the outputs it shared
    // with this process are taken out of each once no pass runs: a program
    // another pass started may be adding to the file meanwhile, unlocked,
    // and lines it added while the later bytes moved down would be lost. A
    // pass that ended has its notes dropped.
    static std::vector<pid_t> killed;
    if (signalled) killed.push_back(pid);
    lockstretches();
    for (const OutFile* c : more || killed.empty() ? std::vector<const OutFile*>{} : opened()) {
      OutFile* o = const_cast<OutFile*>(c);
      struct stat st {};
      if (o->fd_ < 0 || o->mode_ == Mode::none || ::fstat(o->fd_, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const auto kept = o->kept_;
      bool whole = true;
      for (pid_t k : killed) whole = ::fstat(o->fd_, &st) == 0 && cutstretches(o->fd_, st, k, o->kept_) && whole;
      if (!whole) leftlines().push_back(o->target_);
      // The lines programs appended, kept should this output fail, moved down.
      if (o->owned() && o->kept_ != kept) {
        o->guard_ = guard(o->dir_, o->fd_, -1, o->base_, "", o->guard_, o->made_ ? o->tname_ : "", -1, o->kept_);
        o->unnote();
        o->note();
      }
    }
    if (!signalled) forgetpass(pid);
    if (!more) {
      for (pid_t k : killed) forgetpass(k);
      killed.clear();
    }
    unlockstretches();
  }
  // A pass ended without taking its lines out (by SIGKILL): they are taken
  // out here, under the file's lock, unless a writer after it already did;
  // the files it kept beside go.
  for (int i = 0; g_writing && i < kWritings; ++i) {
    Writing& w = g_writing[i];
    if (w.pid != pid) continue;
    if (w.beside) {
      if (claim(w)) unlinkif(w.path, w.dev, w.ino);
      continue;
    }
    const int fd = ::open(w.path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    const bool there = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == w.dev && st.st_ino == w.ino;
    if (there && lockfd(fd, callerdepth(filekey(w.path))) == 0) {
      undo(w, fd);
    } else if (!there && claim(w)) {
      // Another file took the name (a later pass's text) or none bears it:
      // the old contents kept for the pass's file are of no use.
      if (w.backup[0]) ::unlink(w.backup);
    } else if (there) {
      w.pid = 0;
    }
    if (fd >= 0) ::close(fd);
  }
}

// Notes this output in the table of the passes (when there is one), once
// its file's lock is held: an append with its old length, a file written
// anew in place with the place of its old contents, a file written beside
// with that file's place.
void OutFile::note() {
  if (!g_writing || !owned()) return;
  if (mode_ == Mode::rename) return notebeside();
  if (fd_ < 0 || mode_ != Mode::inplace) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return;
  const std::string path = fullname(dir_, tname_);
  const std::string backup = append_ || backup_.empty() ? std::string() : fullname(backupdir(), basename_of(backup_));
  if (path.empty() || path.size() >= PATH_MAX || backup.size() >= PATH_MAX) return;
  fill(st, path, backup, false);
}

void OutFile::notebeside() {
  struct stat st {};
  const std::string path = fullname(dir_, basename_of(temp_));
  if (temp_.empty() || path.empty() || path.size() >= PATH_MAX ||
      ::fstatat(dir_, basename_of(temp_).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  fill(st, path, "", true);
}

// Fills this output's entry of the table of the passes.
void OutFile::fill(const struct stat& st, const std::string& path, const std::string& backup, bool beside) {
  const pid_t me = ::getpid();
  for (int i = 0; slot_ < 0 && i < kWritings; ++i) {
    pid_t free = 0;
    if (__atomic_compare_exchange_n(&g_writing[i].pid, &free, -me, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      slot_ = i;
  }
  if (slot_ < 0) return;
  Writing& w = g_writing[slot_];
  w.pid = -me;
  w.dev = st.st_dev;
  w.ino = st.st_ino;
  w.base = append_ || bfd_ < 0 ? base_ : 0;
  w.nkept = 0;
  for (const auto& k : kept_)
    if (w.nkept < kSpans) w.kept[w.nkept++] = Span{k.first, k.second};
  w.beside = beside;
  w.made = !beside && made_;
  std::snprintf(w.path, sizeof w.path, "%s", path.c_str());
  std::snprintf(w.backup, sizeof w.backup, "%s", append_ || bfd_ < 0 ? "" : backup.c_str());
  __atomic_store_n(&w.pid, me, __ATOMIC_RELEASE);
}

void OutFile::unnote() {
  if (slot_ >= 0 && g_writing && g_writing[slot_].pid == ::getpid()) g_writing[slot_].pid = 0;
  slot_ = -1;
}

OutFile::TempHook OutFile::set_temp_hook(TempHook hook) {
  TempHook old = g_temphook;
  g_temphook = hook;
  return old;
}

int OutFile::set_stretch_limit(int n) {
  const int old = g_stretchlimit;
  g_stretchlimit = n > 0 && n < kStretches ? n : kStretches;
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

bool OutFile::beside(const std::string& target, std::string& temp, bool say) {
  fs::path dir = fs::path(target).parent_path();
  int fd = maketemp(dir, target, temp);
  if (fd < 0) return say ? refused(dir) : void(), false;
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
  log_ = false;
  const Start start = begin(name);
  if (start != Start::file) return start == Start::stream;
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd_ < 0) return false;
    writethrough(false);
    mode_ = Mode::direct;
    return true;
  }
  key_ = filekey(target_);
  // Also an output a parent process opened before this one was forked: the
  // two would overwrite each other, or wait on each other without end.
  bool taken = key_ == heldkey();
  for (const OutFile* o : opened()) taken = taken || (o != this && o->active() && o->key_ == key_);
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

bool OutFile::openlog(const std::string& name) {
  discard();
  append_ = log_ = true;
  const Start start = begin(name);
  if (start != Start::file) return start == Start::stream;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  writethrough(true);
  mode_ = Mode::direct;
  return true;
}

// The program's own standard output or error is written through in order
// with its other output; any other name is followed to the file it writes.
OutFile::Start OutFile::begin(const std::string& name) {
  owner_ = ::getpid();
  const int std = stdstream(name);
  if (std == 0) return Start::refused;
  if (std > 0) {
    target_ = name;
    std_ = std;
    mode_ = Mode::stream;
    return Start::stream;
  }
  target_ = resolve(name);
  if (target_.empty() || !writable(target_)) return Start::refused;
  return Start::file;
}

// Writes go through a buffer straight to fd_; a `whole` one (a log) cuts a
// failed write back off so that no line stays torn.
void OutFile::writethrough(bool whole) {
  fdbuf_ = std::make_unique<FdBuf>(fd_, whole);
  fdstream_ = std::make_unique<std::ostream>(fdbuf_.get());
}

// True when a new file made beside the target can take its place unchanged:
// one link, this process's owner, on the folder's own file system (not a
// file mounted there), and its group, mode and extended attributes given
// to the new file, which keeps no attribute the target lacks.
bool OutFile::replaceable(const struct stat& st) {
  struct stat dir {};
  if (st.st_nlink != 1 || st.st_uid != ::geteuid()) return false;
  if (::fstat(dir_, &dir) != 0 || dir.st_dev != st.st_dev || mounted()) return false;
  const int fd = ::openat(dir_, basename_of(temp_).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat tmp {};
  // The mode last: an access list set or removed changes the group bits.
  bool ok = ::fstat(fd, &tmp) == 0 && (tmp.st_gid == st.st_gid || ::fchown(fd, uid_t(-1), st.st_gid) == 0) &&
            copyattrs(target_, fd) && dropattrs(target_, fd) && ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// True when a file is mounted on the target's name (a single file bound
// into the folder): a rename cannot replace it.
bool OutFile::mounted() const {
  struct statx sx {};
  if (::statx(dir_, tname_.c_str(), 0, STATX_BASIC_STATS, &sx) != 0) return false;
  return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

bool OutFile::open_regular(bool exists, bool append) {
  const std::string dir = fs::path(target_).parent_path().string();
  // The folder is held open: a change of working folder, or the folder
  // renamed, while the output is open does not change where it goes.
  dir_ = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) return false;
  tname_ = basename_of(target_);
  struct stat st {};
  if (exists && ::stat(target_.c_str(), &st) != 0) return false;
  if (append) return open_append();
  {
    // The file beside is left to the stop signals' handler from its start.
    // A folder that takes no new file (a colleague's shared folder) still
    // lets an existing file be written in place: its old contents are then
    // kept in the temporary folder.
    Hold hold;
    if (beside(target_, temp_, !exists))
      guard_ = guard(dir_, -1, -1, 0, basename_of(temp_));
    else if (!exists)
      return false;
    else if (!outside(backup_))
      return nokeep(target_), false;
    else
      guard_ = guard(dir_, -1, -1, 0, basename_of(backup_), -1, "", bdir_);
  }
  // A file that the process which started this one writes (a program run
  // by `system` from a command whose output goes there) is written anew in
  // place: a new file put in its place would take the caller's later lines
  // out of it.
  if (!temp_.empty() && (!exists || replaceable(st)) && !callerheld(key_)) {
    // Written through a descriptor of its own, which the passes of a
    // parallel loop share (see share); write-only, as the file beside has
    // the target's mode, which may let nobody read it.
    fd_ = ::openat(dir_, basename_of(temp_).c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    writethrough(false);
    mode_ = Mode::rename;
    note();
    return true;
  }
  // A new file would not be this one (another link to it, another owner,
  // a file mounted on its name, attributes that cannot be given): the file
  // itself is written, its old contents kept beside it meanwhile.
  if (!temp_.empty()) backup_.swap(temp_);
  fd_ = ::openat(dir_, tname_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  bfd_ = ::openat(backupdir(), basename_of(backup_).c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  lockrefused_ = false;
  bool saved = fd_ >= 0 && lock() && (undostale(fd_), bfd_ >= 0) && ::fchmod(bfd_, 0600) == 0 && putback(fd_, bfd_);
  if (!saved && lockrefused_) return false;
  if (!saved) {
    // Written in place without its old contents kept, a failing write
    // would lose them: the file is refused, saying why.
    if (::access(target_.c_str(), R_OK) != 0)
      errmsg("The file " + strq(target_) + " cannot be read: its old contents cannot be kept while it is written.");
    else
      errmsg("The old contents of " + strq(target_) + " cannot be kept beside it while it is written.");
    return false;
  }
  mode_ = Mode::inplace;
  guard_ = guard(dir_, fd_, bfd_, 0, basename_of(backup_), guard_, "", bdir_);
  note();
  if (::ftruncate(fd_, 0) != 0) return false;
  writethrough(false);
  return true;
}

// An append extends the file in place and cuts it back to its old length
// when the write fails. A missing file is made here and locked like one
// that exists, so that passes appending to it take turns, each adding its
// lines; one that fails removes the file it made while nothing else is in it.
bool OutFile::open_append() {
  for (int tries = 0;; ++tries) {
    made_ = false;
    fd_ = ::openat(dir_, tname_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      made_ = true;
    else if (errno == EEXIST)
      fd_ = ::openat(dir_, tname_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    else if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT)
      refused(fs::path(target_).parent_path());
    if (fd_ < 0 || !lock()) return false;
    undostale(fd_);
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return false;
    // Removed meanwhile by the output that made it and failed: made anew.
    if (now.st_nlink == 0 && tries < 100) {
      ::close(fd_);
      fd_ = -1;
      continue;
    }
    base_ = now.st_size;
    break;
  }
  key_ = filekey(target_);
  mode_ = Mode::inplace;
  guard_ = guard(dir_, fd_, -1, base_, "", -1, made_ ? tname_ : "");
  note();
  writethrough(false);
  return true;
}

// An appended file made by this output, still empty, goes again.
void OutFile::unmake() {
  struct stat a {}, b {};
  if (made_ && base_ == 0 && ::fstat(fd_, &a) == 0 && a.st_size == 0 &&
      ::fstatat(dir_, tname_.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && same(a, b))
    ::unlinkat(dir_, tname_.c_str(), 0);
}

// Takes the file written in place for this output alone: another process
// (a second pass of a parallel loop) writing it waits until this output ends.
// A file that the process which started this one holds is not waited for
// (that process waits for this one to end): only the other passes of this
// program's loops are (lockfd).
bool OutFile::lock() {
  const int r = lockfd(fd_, callerdepth(key_));
  if (r == 1) {
    lockrefused_ = true;
    errmsg("The file " + strq(target_) + " is being written by the program that started this one; it is not "
           "written here.");
  } else if (r == 2) {
    lockrefused_ = true;
    errmsg("The file " + strq(target_) + " is being written by a process that waits for this one; it is not "
           "written here.");
  }
  return r == 0;
}

std::ostream& OutFile::stream() {
  switch (mode_) {
    case Mode::stream: return std_ == 2 ? std::cerr : std::cout;
    default: return *fdstream_;
  }
}

// The descriptor may append (a file written in place while passes of a
// parallel loop run, see lend), and then pwrite goes to the file's end: the
// text goes through a descriptor of its own, which does not append.
bool OutFile::writeat(off_t at, const std::string& text) {
  std::ostream& f = stream();
  if (!f.flush()) return false;
  if (fd_ < 0) {
    const std::streampos end = f.tellp();
    f.seekp(at);
    f << text;
    f.seekp(end);
    return bool(f.flush());
  }
  const int fl = ::fcntl(fd_, F_GETFL);
  if (fl < 0) return false;
  int fd = fd_;
  if (fl & O_APPEND) fd = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::pwrite(fd, text.data() + done, text.size() - done, at + off_t(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  if (fd != fd_) ::close(fd);
  return done == text.size();
}

// Puts the old contents of a file written in place back.
bool OutFile::restore() {
  // An append, or a file written anew that did not exist before (shared).
  if (append_ || bfd_ < 0) {
    std::vector<Span> kept;
    for (const auto& k : kept_) kept.push_back(Span{k.first, k.second});
    if (!cutback(fd_, base_, kept.data(), int(kept.size()))) return false;
    unmake();
    return true;
  }
  return ::lseek(fd_, 0, SEEK_SET) == 0 && putback(bfd_, fd_);
}

bool OutFile::finish() {
  if (!owned()) {
    // Output a parent opened before this process was forked: flushed into
    // the file they share; the parent puts it in place.
    return !stream().flush().fail();
  }
  // The test hook fails the outputs of commands, never the protocol file.
  const bool hooked = !log_ && g_hook && g_hook(target_);
  takeup();
  switch (mode_) {
    case Mode::stream:
    case Mode::direct: return !stream().flush().fail() && !hooked;
    case Mode::rename: {
      bool ok = !fdstream_->flush().fail() && !hooked;
      if (ok) {
        // Among the passes of a parallel loop, one writing the file in place
        // (it runs a program) ends before this text takes the name: its
        // later lines would else go on after this text.
        const int held = g_writing ? lockname() : -1;
        if (held == kOwnName && takeup()) return finish();
        {
          Hold hold;
          ok = ::renameat(dir_, basename_of(temp_).c_str(), dir_, tname_.c_str()) == 0;
          if (ok) unguard(guard_), temp_.clear();
        }
        if (held >= 0) ::close(held);
      }
      return ok;
    }
    case Mode::inplace: {
      bool ok = !fdstream_->flush().fail() && !hooked;
      if (!ok) keepold();
      return ok;
    }
    default: return false;
  }
}

// The old contents back in the file written in place; when they cannot be,
// they stay beside it, said.
void OutFile::keepold() {
  if (restore()) return;
  unguard(guard_);
  errmsg("The old contents of " + strq(target_) + " are kept in " + strq(backup_) + ".");
  backup_.clear();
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
    takeup();
    if (mode_ == Mode::inplace) keepold();
  } else if (mode_ == Mode::rename) {
    // A parent's temporary file is the parent's to remove.
    temp_.clear();
  } else {
    backup_.clear();
  }
  release();
}

void OutFile::release() {
  fdstream_.reset();
  fdbuf_.reset();
  {
    // The files beside go before the guard that names them: a stop signal
    // in between would leave them behind.
    Hold hold;
    if (owner_ == ::getpid() && dir_ >= 0) {
      if (!temp_.empty()) ::unlinkat(dir_, basename_of(temp_).c_str(), 0);
      if (!backup_.empty()) ::unlinkat(backupdir(), basename_of(backup_).c_str(), 0);
    }
    unguard(guard_);
    unnote();
  }
  // Closing the file written in place lets the next writer have it.
  for (int* fd : {&fd_, &bfd_, &dir_, &bdir_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  temp_.clear();
  backup_.clear();
  key_.clear();
  made_ = false;
  kept_.clear();
  tname_.clear();
  mode_ = Mode::none;
  auto& v = opened();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
