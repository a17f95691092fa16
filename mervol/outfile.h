// An output file that replaces (or extends) the named file only when the
// whole write succeeded, so that a failing command leaves an existing file
// as it was. Every writer of a data file goes through it.
#pragma once
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Prepares the output: a temporary file beside the named one (holding the
  // current contents first with `append`). False when the named file cannot
  // be written (a directory, a missing directory, no permission, a file
  // nobody may write) or when its folder takes no new file: a regular file is
  // never written in place, where a failing write would leave it cut short;
  // that refusal is said naming the folder.
  bool open(const std::string& name, bool append);
  std::ostream& stream();
  // Closes the output and puts it in place of the named file; false when any
  // write failed (the named file then stays as it was).
  bool commit();
  // Drops what was written; the named file stays as it was.
  void discard();
  // True between a successful open and the commit or discard.
  bool active() const { return direct_ || !temp_.empty(); }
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

  // True when the named file may be written: not a directory, the process
  // may write it, and an existing regular file has a write bit for someone.
  static bool writable(const std::string& name);
  // The file a write of `name` replaces: a link is followed to its file.
  // Empty when the name is empty or the link cannot be followed.
  static std::string resolve(const std::string& name);
  // Makes an empty file beside the regular or missing file `target`, with
  // the target's mode (a new file's for a missing one), and gives its name
  // in `temp`; false, said naming the folder, when the folder takes none.
  static bool beside(const std::string& target, std::string& temp);

 private:
  std::string target_, temp_;
  bool append_ = false;
  bool direct_ = false;  // a device or pipe: written through at commit
  std::ofstream file_;
  std::ostringstream buffer_;
};
