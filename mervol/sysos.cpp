// Operating-system services and the error and interrupt flags.
#include "mervol/sysos.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <thread>

#include "mervol/lineblocks.h"
#include "mervol/mervoldata.h"
#include "mervol/outfile.h"
#include "mervol/special.h"
#include "mervol/numutil.h"
#include "mervol/textutil.h"

namespace {

StopHook g_stophook = nullptr;
bool g_sandbox = false;

// A negative start means that the clock has not been read yet; the first call of timnow or iwall
// sets its own start and returns 0.
double g_cpustart = -1.0;
long long g_wallstart = -1;

using textutil::rtrim;

std::tm localnow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

void register_stophook(StopHook hook) { g_stophook = hook; }
void sandbox(bool on) { g_sandbox = on; }
bool sandboxed() { return g_sandbox; }

// Called by stopit before the process ends. Buffers are flushed first, then the redirections are
// settled, then the documents. An owned document is discarded when the status is not 0.
void endoutputs(int status) {
  uflush(0);
  endredir(true);
  // A document still open is put in place as far as it was written when the
  // process ends normally; one its parent opened is left to the parent.
  for (OutFile* d : mervoldata.documents)
    if (d->active()) status == 0 || !d->owned() ? void(d->commit()) : d->discard();
}

namespace {
// Once set it stays set, so the message about the standard output appears only once.
bool g_ownfailed = false;
}  // namespace

bool ownfailed() {
  if (g_ownfailed) return true;
  if (!std::cout.bad() && !std::ferror(stdout)) return false;
  g_ownfailed = true;
  // Said where it can still be read; what follows is not written there.
  static const char text[] = "*** FATAL ERROR: The standard output cannot be written (a full disk or a size limit).\n";
  (void)!::write(2, text, sizeof text - 1);
  // A failure seen only on the C stream is carried over to std::cout, whose later output is then
  // dropped.
  std::cout.setstate(std::ios::badbit);
  return true;
}

void owncheck() {
  // stopit comes back here through endoutputs and uflush(0); without this mark the two would call
  // each other without end.
  static bool ending = false;
  if (ending || !ownfailed()) return;
  ending = true;
  stopit(1);
}

void stopit(int status) {
  endoutputs(status);
  std::cout.flush();
  std::fflush(stdout);
  // Asked after the flushes, since a full disk may show only then. Lost output turns a status of 0
  // into 1, and the hook gets this final status.
  if (ownfailed() && status == 0) status = 1;
  if (g_stophook) g_stophook(status);
  // A process of a parallel loop shares the standard input with its parent:
  // ending it without the library's clean-up leaves the parent's read
  // position alone.
  if (mervoldata.child) {
    // _exit does not write out the C buffers, so they are flushed by hand.
    std::fflush(nullptr);
    _exit(status);
  }
  std::exit(status);
}

void uexit(int status) { stopit(status); }

bool haverr() { return mervoldata.erflag != 0; }
void seterr() { mervoldata.erflag = -1; }
void clrerr() { mervoldata.erflag = 0; }
bool havint() { return mervoldata.intrpt != 0; }
void handlr() { mervoldata.intrpt = -1; }
void usignl(int) { mervoldata.intrpt = 0; }

int ichdir(const std::string& dir) {
  // Refused with an error number, as a failed call would be, without touching the system.
  if (g_sandbox) return EPERM;
  if (::chdir(rtrim(dir).c_str()) == 0) return 0;
  // Keeps a failure from being returned as 0, which means success.
  return errno != 0 ? errno : 1;
}

std::string ugtcwd() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

std::string ugtenv(const std::string& name) {
  const char* v = std::getenv(rtrim(name).c_str());
  return v ? v : "";
}

int iremove(const std::string& name) {
  if (g_sandbox) return EPERM;
  if (::unlink(name.c_str()) == 0) return 0;
  return errno != 0 ? errno : 1;
}

int isystm(const std::string& command) {
  // 127 is the status a shell gives for a command it cannot find.
  if (g_sandbox) return 127;
  // Our own buffered lines must go out first, or they would appear after the output of the
  // command.
  uflush(0);
  // Everything written so far is in the files, redirections written anew
  // among them; a program the command starts may add to the files this one
  // writes, after the lines written so far.
  for (auto& u : mervoldata.units)
    if (!u.second.log && u.second.out) u.second.out->share();
  OutFile::lend(false);
  int st = std::system(rtrim(command).c_str());
  OutFile::lend(true);
  // A normal end gives the exit code of the command; otherwise the raw status is returned, or -1
  // when it could not be started.
  if (st != -1 && WIFEXITED(st)) return WEXITSTATUS(st);
  return st;
}

int ifork() { return g_sandbox ? -1 : static_cast<int>(OutFile::spawn()); }

int iwait(int& status) {
  int signal = 0;
  return iwait(status, signal);
}

int iwait(int& status, int& signal) {
  int st = 0;
  pid_t pid;
  lineblocks::flush();
  // A wait broken off by a signal is repeated. Any other failure, such as having no child, leaves
  // pid negative, and the caller must go by that return value and not by status.
  while ((pid = ::wait(&st)) < 0 && errno == EINTR) {
  }
  if (pid > 0) OutFile::ended(pid, WIFSIGNALED(st));
  status = WIFEXITED(st) ? WEXITSTATUS(st) : st;
  signal = pid > 0 && WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  return static_cast<int>(pid);
}

void uflush(int unit) {
  if (unit == 0) {
    std::cout.flush();
    std::fflush(stdout);
    for (auto& u : mervoldata.units)
      if (std::ostream* f = mervoldata.unit(u.first)) f->flush();
    for (OutFile* d : mervoldata.documents)
      if (d->active()) d->stream().flush();
    // Unit 0 means all outputs, and this check may end the process when the standard output has
    // failed.
    owncheck();
    return;
  }
  if (std::ostream* f = mervoldata.unit(unit)) f->flush();
}

void uxslip(int seconds) {
  lineblocks::flush();
  if (seconds > 0 && !g_sandbox) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

int igtpid() { return static_cast<int>(::getpid()); }
int igthid() { return static_cast<int>(::gethostid()); }

double timnow() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  // This is processor time of the process, so time spent sleeping or waiting hardly counts.
  double now = ts.tv_sec + ts.tv_nsec * 1e-9;
  if (g_cpustart < 0.0) {
    g_cpustart = now;
    return 0.0;
  }
  return now - g_cpustart;
}

int iwall() {
  std::tm tm = localnow();
  int year = tm.tm_year + 1900;
  long long reading = 0;
  if (year > 2000) {
    int y = year;
    // Days, hours, minutes and seconds are folded into one count of seconds, so a span across
    // midnight comes out right: 23:59:50 to 00:00:10 gives 20.
    reading = ((static_cast<long long>(numday(y, tm.tm_mon + 1, tm.tm_mday)) * 24 + tm.tm_hour) * 60 +
               tm.tm_min) * 60 + tm.tm_sec;
  }
  if (g_wallstart < 0) {
    g_wallstart = reading;
    return 0;
  }
  return static_cast<int>(reading - g_wallstart);
}

std::string uxtime() {
  std::tm tm = localnow();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string uxdate() {
  std::tm tm = localnow();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

long long istamp(const std::string& file) {
  struct stat st;
  // -1 stands for a file that cannot be examined; otherwise the result is its modification time in
  // whole seconds.
  if (::stat(rtrim(file).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtime);
}

int termch(char& c) {
  // No key is read: the answer is a blank and its code 32 each time.
  c = ' ';
  return 32;
}

void nonull(std::string& text) {
  // Everything from the first null character on is blanked, also readable text after it, and the
  // length stays the same.
  size_t p = text.find('\0');
  if (p != std::string::npos)
    for (size_t i = p; i < text.size(); ++i) text[i] = ' ';
}

std::string whynotopen(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    // The working directory plays no part in an absolute path, so it is not mentioned.
    if (!file.empty() && file[0] == '/') return "There is no such file.";
    return "There is no such file in the working directory (where the program started, or where cd went).";
  }
  if (S_ISDIR(st.st_mode)) return "It is a directory: give the name of a file in it.";
  return "It may not be read: look at its permissions.";
}
