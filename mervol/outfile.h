// An output file that replaces (or extends) the named file only when the
// whole write succeeded, so that a failing or stopped command leaves an
// existing file as it was, and that stays the file it was: links, owner,
// mode and attributes are kept.
// Every writer of a data file goes through it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Prepares the output. A link is followed to its file. The program's own
  // standard output and error are written through in order with its other
  // output; devices and pipes are written as named. A regular file that a
  // new file can replace unchanged (one link, this process's owner, not a
  // file mounted on its name; its group, mode and extended attributes such
  // as an access list are given to the new file) is written beside and
  // renamed over it; any other existing regular file (also one in a folder
  // that takes no new file, and one that the process which started this
  // one is writing) is written in place, its old contents kept beside it
  // (in the temporary folder when its own takes no new file) and put back
  // if the write fails; an append extends the file in place (making it when
  // missing) and cuts it back if the write fails.
  // A file written in place is locked: another process's output to it
  // waits until this one ends, but a process that this one started by
  // running a program (it waits for that program) is refused the file,
  // said, instead of waiting without end; so is a process whose wait would
  // close any circle of waits (the holders wait, through the programs they
  // run and the locks those wait for, for it or for a process that started
  // it), looked for before the wait and again while waiting. A pass of a parallel loop ended
  // by a signal that no handler sees (SIGKILL) has its lines taken out by
  // the next writer of the file or by the process that waits for it, and
  // the files it kept beside removed. A signal that ends the process (SIGTERM,
  // SIGINT, SIGHUP, SIGPIPE from a reader gone, SIGQUIT, SIGALRM, SIGUSR1,
  // SIGUSR2) during the write puts the old contents back (or removes the
  // file beside, or the file an append made) before the process ends as
  // the signal asks. The target's folder is held open, so
  // the output goes where it was named when opened. False when the named
  // file cannot be written (a directory, a missing folder, no permission, a
  // file nobody may write, the session's standard input, a file this
  // process or its parent is already writing) or when its folder takes no
  // new file that is needed: a missing file, or the old contents of one
  // (said naming the folder).
  bool open(const std::string& name, bool append);
  // Prepares a log written all along (the protocol file): appended to and
  // written through, never put back; a write that fails part-way is cut
  // off so that no line stays torn. The program's own standard output and
  // error are written through in order. False when it cannot be written.
  bool openlog(const std::string& name);
  std::ostream& stream();
  // Writes `text` over the output at offset `at` (a document's header
  // filled in at its end), leaving the place where writing goes on as it
  // is; false when the output cannot be written there (a pipe).
  bool writeat(off_t at, const std::string& text);
  // Ends the output and puts it in place of the named file; false when any
  // write failed (the named file then stays as it was). In a child process
  // the output of its parent is only flushed: the parent puts it in place.
  bool commit();
  // Drops what was written; the named file stays as it was.
  void discard();
  // True between a successful open and the commit or discard.
  bool active() const { return mode_ != Mode::none; }
  // True when this process opened the output (not a parent before a fork).
  bool owned() const;
  // The file that commit replaces.
  const std::string& target() const { return target_; }

  // Test hook: asked at every commit with the named file; true makes that
  // commit fail as a full disk would. Returns the hook it replaces.
  using CommitHook = bool (*)(const std::string& target);
  static CommitHook set_commit_hook(CommitHook hook);
  // Test hook: asked at every open with the named file; true makes the
  // temporary file beside it fail as in a folder closed to new files.
  using TempHook = bool (*)(const std::string& target);
  static TempHook set_temp_hook(TempHook hook);
  // Test hook: how many stretches of the passes' lines the table notes (0:
  // as many as it holds). Returns the limit it replaces.
  static int set_stretch_limit(int n);

  // True when the named file may be written: not a directory, the process
  // may write it, and an existing regular file has a write bit for someone.
  static bool writable(const std::string& name);
  // The file a write of `name` replaces: links are followed to the file they
  // name (which need not exist). Empty when the name is empty or the links
  // run in a circle.
  static std::string resolve(const std::string& name);
  // Makes an empty file beside the regular or missing file `target`, with
  // the target's mode (a new file's for a missing one), and gives its name
  // in `temp`; false, said naming the folder (when `say`), when the folder
  // takes none.
  static bool beside(const std::string& target, std::string& temp, bool say = true);
  // 1 or 2 when the name is the program's own standard output or error
  // (whatever the name: /dev/stdout, the file it goes to, the terminal), 0
  // when it is the standard input read from a file, pipe or socket (never
  // written), -1 otherwise.
  static int stdstream(const std::string& name);
  // The session's protocol file, written all along outside the outputs of
  // single commands: while it is held no output may write that file. An
  // empty name lets it go.
  static void hold(const std::string& name);
  // True, said, when an output of this process is writing the named file.
  static bool busy(const std::string& name);
  // Starts a child process (a pass of a parallel loop) as fork does. A stop
  // signal that ends this process is passed on to the children started so
  // and not yet ended, and their end awaited, before the files are put back.
  // While such children run (and in them), the standard output they share
  // goes out a line per write, so that no process cuts another's line, and
  // the outputs this process has open go out in whole lines under a lock
  // the children share, each child noting where its lines went (see ended).
  static pid_t spawn();
  // Tells that a child started by spawn has ended (been waited for). The
  // lines a child ended by a signal wrote to an output it shared with this
  // process (one this process had open when it started the child) are taken
  // out of that file; the names of the files from which they cannot all be
  // are then in leftlines until the next call.
  static void ended(pid_t pid, bool signalled = false);
  static std::vector<std::string>& leftlines();
  // Lends (false) and takes back (true) the files this process writes in
  // place, around a command of the operating system that the program waits
  // for. A program it starts (this program again) learns them from the
  // environment and writes them without waiting for the locks its caller
  // holds until it ends: an append adds its lines after those flushed so
  // far, a file written anew is written anew in place. Other processes (the
  // other passes of a parallel loop) still wait, so that a failing output
  // takes out only its own lines and those of the programs it started; the
  // passes of the started program's own loops take turns on the file too.
  // Taken back, each output goes on after what the program wrote, in the
  // file that then bears its name (also a new one the program put there).
  // A file written anew that passes of a parallel loop still write with
  // this process is appended to by all of them from then on, so that
  // neither they nor the program write over another's lines.
  static void lend(bool take);
  // Lets another process add to the file while this output goes on: a file
  // written anew through a file beside is put in place as far as written
  // and then written in place through the same descriptor (which passes of
  // a parallel loop started before share, with its place in the file), its old contents kept beside it (a file that
  // did not exist goes again when the write fails). A pass of a parallel
  // loop does so for the output its parent opened, before a program it runs
  // may add to the file; the parent takes the file up as written in place.
  // False, the output going on as it was, when that cannot be done.
  bool share();
  // The protocol file, which the passes of a parallel loop and the process
  // that started them all write: notelost notes that the named log cannot
  // be written, true when no other of these processes noted it before (this
  // one says so; the others close it without a word); lostlog is true when
  // one of them noted the named file so (it is closed, not opened again);
  // retrylog forgets that (the protocol file set anew).
  static bool notelost(const std::string& name);
  static bool lostlog(const std::string& name);
  static void retrylog();
  // True when the two names denote one file (however spelled, through
  // links), also one not yet made.
  static bool samefile(const std::string& a, const std::string& b);
  // True while this output writes the file that `name` denotes.
  bool writes(const std::string& name) const;

 private:
  enum class Mode { none, stream, direct, rename, inplace };
  enum class Start { refused, stream, file };
  Start begin(const std::string& name);
  void writethrough(bool whole);
  bool open_regular(bool exists, bool append);
  bool open_append();
  void unmake();
  bool replaceable(const struct stat& st);
  bool mounted() const;
  bool lock();
  int lockname() const;
  bool takeup();
  void reattach();
  void note();
  void notebeside();
  void fill(const struct stat& st, const std::string& path, const std::string& backup, bool beside);
  void unnote();
  std::string sample(off_t size) const;
  void marklent();
  void rewritten();
  bool outside(std::string& backup);
  int backupdir() const;
  bool restore();
  bool savecopy(std::string& backup, int& bfd);
  void keepold();
  bool finish();
  void release();

  Mode mode_ = Mode::none;
  std::string target_, temp_, backup_, key_;
  bool append_ = false;
  bool log_ = false;  // opened by openlog
  off_t base_ = 0;  // an appended file's length before the write
  bool made_ = false;  // the appended file was made by this output
  // The stretches after base_ that programs this output started appended,
  // kept when it fails.
  std::vector<std::pair<off_t, off_t>> kept_;
  bool lockrefused_ = false;
  int slot_ = -1;  // this output's entry in the table of the passes  // the lock is held by a process that started this one
  off_t lent_ = -1;  // an appended file's length when lent to a program
  std::string lentsample_;  // its first and last bytes then
  dev_t lentdev_ = 0;  // and the file it was
  ino_t lentino_ = 0;
  int fd_ = -1;     // the device, the file written in place or the file beside
  int bfd_ = -1;    // the old contents of a file written in place
  int dir_ = -1;    // the target's folder
  int bdir_ = -1;   // the folder of the old contents, when not the target's
  int guard_ = -1;  // the entry that the stop signals' handler reads
  std::string tname_;  // the target's name in its folder
  int std_ = 1;     // the standard stream written through
  pid_t owner_ = 0;
  std::unique_ptr<std::streambuf> fdbuf_;
  std::unique_ptr<std::ostream> fdstream_;
};
