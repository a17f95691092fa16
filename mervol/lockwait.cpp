// Waiting for the lock of an output file: the processes that wait for each
// other are read from the kernel's table of locks and table of processes.
#include "mervol/lockwait.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lockwait {
namespace {

// The end of a pass's name (the kernel keeps 15 characters of a name).
constexpr const char* kPassMark = ":pass";

// The kernel shows -1 for the process of a lock of an open file, also for
// one waiting. A process that waits for such a lock of byte b holds, while
// it waits, a process lock of its own far beyond any byte written, which
// shows its process id: one byte at kMark + b * kMarkStep + pid.
constexpr long long kMark = 1LL << 62;
constexpr long long kMarkStep = 1LL << 32;

// The text of a file of the kernel's /proc.
std::string proctext(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  return text;
}

// The numeric names of a folder of /proc.
std::vector<long> numbers(const std::string& path) {
  std::vector<long> out;
  DIR* d = ::opendir(path.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long n = std::strtol(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0') out.push_back(n);
  }
  ::closedir(d);
  return out;
}

// A lock as the kernel shows it: "1: FLOCK  ADVISORY  WRITE 27277 fe:00:10953104 0 EOF",
// a waiter with "->" before the kind.
struct Lock {
  int id = 0;
  bool waiter = false;
  std::string kind, access, file;
  long pid = 0;
  unsigned long long ino = 0;
  long long start = 0, end = LLONG_MAX;
  bool marker() const { return kind == "POSIX" && !waiter && start >= kMark; }
  bool same(const Lock& o) const {
    return kind == o.kind && access == o.access && file == o.file && pid == o.pid && start == o.start && end == o.end;
  }
  bool covers(long long b) const { return start <= b && b <= end; }
};

bool parse(const std::string& line, Lock& l) {
  std::istringstream in(line);
  std::string id, mode, end;
  if (!(in >> id >> l.kind)) return false;
  l.id = std::atoi(id.c_str());
  l.waiter = l.kind == "->";
  if (l.waiter && !(in >> l.kind)) return false;
  if (!(in >> mode >> l.access >> l.pid >> l.file >> l.start >> end)) return false;
  l.end = end == "EOF" ? LLONG_MAX : std::atoll(end.c_str());
  const size_t colon = l.file.rfind(':');
  l.ino = colon == std::string::npos ? 0 : std::strtoull(l.file.c_str() + colon + 1, nullptr, 10);
  return true;
}

struct Proc {
  pid_t parent = 0;
  long session = 0;
  bool pass = false;
};

// What the kernel shows at one moment of the processes of this session
// and the locks: who holds each lock, who waits for which.
class Graph {
 public:
  Graph();
  // Whether waiting for the lock (whole file or byte) on inode `ino` closes
  // a circle of waits.
  Result look(unsigned long long ino, long byte) const;

 private:
  void readprocs();
  void readlocks();
  void readholders();
  // The child of `up` on the way from `down` up to it; 0 when `up` is not
  // above `down`.
  pid_t below(pid_t up, pid_t down) const;
  // True when `up` waits for `down`: it is above it and started the branch
  // that leads to it by running a program (the pass of a parallel loop goes
  // on beside its parent).
  bool waitsfor(pid_t up, pid_t down) const;
  const Proc* proc(pid_t p) const {
    const auto it = procs_.find(p);
    return it == procs_.end() ? nullptr : &it->second;
  }

  std::map<pid_t, Proc> procs_;
  std::vector<Lock> held_;                      // locks held (markers apart)
  std::vector<std::set<pid_t>> holders_;        // per held lock: the processes that hold it
  std::map<pid_t, std::vector<size_t>> waits_;  // a process waiting: the held locks it waits for
};

Graph::Graph() {
  readprocs();
  readlocks();
  readholders();
}

void Graph::readprocs() {
  for (long n : numbers("/proc")) {
    const std::string stat = proctext("/proc/" + std::to_string(n) + "/stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    char state = 0;
    long parent = 0, group = 0, session = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) != 4) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    const size_t m = std::strlen(kPassMark);
    Proc& p = procs_[pid_t(n)];
    p.parent = pid_t(parent);
    p.session = session;
    p.pass = name.size() >= m && name.compare(name.size() - m, m, kPassMark) == 0;
  }
}

void Graph::readlocks() {
  std::istringstream in(proctext("/proc/locks"));
  std::vector<Lock> waiting, markers;
  std::map<int, size_t> byid;
  for (std::string line; std::getline(in, line);) {
    Lock l;
    if (!parse(line, l)) continue;
    if (l.waiter) {
      waiting.push_back(l);
    } else if (l.marker()) {
      markers.push_back(l);
    } else {
      byid[l.id] = held_.size();
      held_.push_back(l);
    }
  }
  holders_.resize(held_.size());
  for (size_t i = 0; i < held_.size(); ++i)
    if (held_[i].pid > 0) holders_[i].insert(pid_t(held_[i].pid));
  // A waiter is shown under the lock it waits for, with its number.
  for (const Lock& w : waiting) {
    const auto it = byid.find(w.id);
    if (w.pid > 0 && it != byid.end()) waits_[pid_t(w.pid)].push_back(it->second);
  }
  for (const Lock& m : markers) {
    const long long byte = (m.start - kMark) / kMarkStep;
    for (size_t i = 0; i < held_.size(); ++i)
      if (held_[i].ino == m.ino && held_[i].kind != "FLOCK" && held_[i].covers(byte))
        waits_[pid_t(m.pid)].push_back(i);
  }
}

// A lock of an open file is held by every process that has the file open
// through it (the passes of a parallel loop share their parent's): each
// process of this session shows its own in the information on its open
// files.
void Graph::readholders() {
  if (held_.empty()) return;
  const Proc* me = proc(::getpid());
  for (const auto& [pid, p] : procs_) {
    if (!me || p.session != me->session) continue;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fdinfo/";
    for (long fd : numbers(dir)) {
      const std::string info = proctext(dir + std::to_string(fd));
      for (size_t at = info.find("lock:"); at != std::string::npos; at = info.find("lock:", at + 1)) {
        const size_t eol = info.find('\n', at);
        Lock l;
        if (!parse(info.substr(at + 5, eol == std::string::npos ? std::string::npos : eol - at - 5), l)) continue;
        for (size_t i = 0; i < held_.size(); ++i)
          if (held_[i].same(l)) holders_[i].insert(pid);
      }
    }
  }
}

pid_t Graph::below(pid_t up, pid_t down) const {
  for (pid_t p = down; p > 1;) {
    const Proc* q = proc(p);
    if (!q) return 0;
    if (q->parent == up) return p;
    p = q->parent;
  }
  return 0;
}

bool Graph::waitsfor(pid_t up, pid_t down) const {
  const pid_t child = below(up, down);
  const Proc* c = child ? proc(child) : nullptr;
  return c && !c->pass;
}

Result Graph::look(unsigned long long ino, long byte) const {
  const pid_t me = ::getpid();
  std::vector<pid_t> todo;
  std::set<pid_t> seen, first;
  for (size_t i = 0; i < held_.size(); ++i) {
    const Lock& l = held_[i];
    const bool blocks = l.ino == ino && (byte < 0 ? l.kind == "FLOCK" : l.kind != "FLOCK" && l.covers(byte));
    if (blocks) first.insert(holders_[i].begin(), holders_[i].end());
  }
  todo.assign(first.begin(), first.end());
  seen = first;
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    if (p == me) return circle;
    if (waitsfor(p, me)) return first.count(p) ? caller : circle;
    auto next = [&](pid_t q) {
      if (seen.insert(q).second) todo.push_back(q);
    };
    // A waiting process waits for the holders of its lock; a process waits
    // for a waiting process below it that it started by running a program.
    const auto it = waits_.find(p);
    if (it != waits_.end())
      for (size_t i : it->second)
        for (pid_t h : holders_[i]) next(h);
    for (const auto& [w, locks] : waits_)
      if (w != p && waitsfor(p, w)) next(w);
  }
  return taken;
}

// A signal of its own, caught without restarting, wakes a waiting process a
// few times a second to look again.
void tick(int) {}

class Ticker {
 public:
  Ticker() {
    const int sig = SIGRTMIN + 3;
    static bool caught = false;
    if (!caught) {
      struct sigaction act {};
      act.sa_handler = tick;
      sigemptyset(&act.sa_mask);
      caught = ::sigaction(sig, &act, nullptr) == 0;
    }
    if (!caught) return;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    unblocked_ = ::sigprocmask(SIG_UNBLOCK, &one, &old_) == 0;
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = sig;
    ev._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) return;
    on_ = true;
    struct itimerspec when {};
    when.it_value.tv_nsec = 20'000'000;
    when.it_interval.tv_nsec = 150'000'000;
    ::timer_settime(timer_, 0, &when, nullptr);
  }
  ~Ticker() {
    if (on_) ::timer_delete(timer_);
    if (unblocked_) ::sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  timer_t timer_{};
  bool on_ = false, unblocked_ = false;
  sigset_t old_{};
};

// The mark of a process waiting for a byte lock (see kMark).
class Marker {
 public:
  Marker(int fd, long byte) {
    if (byte < 0) return;
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return;
    l_.l_type = (fl & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    l_.l_whence = SEEK_SET;
    l_.l_start = off_t(kMark + byte * kMarkStep + ::getpid());
    l_.l_len = 1;
    if (::fcntl(fd, F_SETLK, &l_) == 0) fd_ = fd;
  }
  ~Marker() {
    if (fd_ < 0) return;
    l_.l_type = F_UNLCK;
    ::fcntl(fd_, F_SETLK, &l_);
  }
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;

 private:
  int fd_ = -1;
  struct flock l_ {};
};

int attempt(int fd, long byte, bool wait) {
  if (byte < 0) return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = off_t(byte);
  l.l_len = 1;
  return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l);
}

// A file system without locks is written unlocked.
Result unlocked(int err) {
  errno = err;
  return err == ENOLCK || err == EINVAL ? taken : failed;
}

Result look(int fd, long byte) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return taken;
  return Graph().look((unsigned long long)st.st_ino, byte);
}
}  // namespace

Result take(int fd, long byte) {
  int r;
  while ((r = attempt(fd, byte, false)) != 0 && errno == EINTR) {
  }
  if (r == 0) return taken;
  if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES) return unlocked(errno);
  Result why = look(fd, byte);
  if (why != taken) return why;
  Ticker ticker;
  Marker marker(fd, byte);
  for (;;) {
    if (attempt(fd, byte, true) == 0) return taken;
    if (errno != EINTR) return unlocked(errno);
    if ((why = look(fd, byte)) != taken) return why;
  }
}

void markpass() {
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name) != 0) return;
  std::string n = name;
  const size_t m = std::strlen(kPassMark);
  if (n.size() >= m && n.compare(n.size() - m, m, kPassMark) == 0) return;
  n = n.substr(0, std::min(n.size(), size_t(15) - m)) + kPassMark;
  ::prctl(PR_SET_NAME, n.c_str());
}

}  // namespace lockwait
