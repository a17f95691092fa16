// Shared part of the fuzz targets: the program set up once in a scratch
// directory, its state restored before every input, the command lines fed as
// standard input, fatal stops told from crashes, and the model's invariants.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CommandSlot;

namespace fuzz {

// Sets the program up once (scratch directory, sandbox, library, hooks) and
// runs `setup` as command lines ("|" separates them); later calls do nothing. The state after it
// is the fixed state every input starts from.
void start(const std::string& setup);
// The same, with the files `copy_in` (paths) copied into the scratch
// directory first: they belong to the fixed state.
void start(const std::string& setup, const std::vector<std::string>& copy_in);

// Restores the fixed state, then runs `lines` as typed commands until the
// input is used up, `quit`, a fatal stop or the budget of lines and time
// (20,000 lines, 0.4 s; checked between lines). Returns the
// error flag left by the last command. `table` replaces the product's.
bool run(const std::string& lines);
bool run(const std::string& lines, const std::vector<CommandSlot>& table);
// The same, with `inspect` called in the scratch directory after the lines,
// while the files they wrote are still there.
bool run(const std::string& lines, const std::function<void()>& inspect);

// Runs more typed lines on the state the last run left (nothing restored)
// with the product's table, the words of `first` looked up before it (as the
// test driver does); the error flag of the last command. `ended` then tells
// about this run.
bool more(const std::string& lines, const std::vector<CommandSlot>& first);
// The same with the words of `first` looked up before `table` (the test
// driver's), and the model checked (check_model) after every command that
// did not end the program.
bool run_checked(const std::string& lines, const std::vector<CommandSlot>& table,
                 const std::vector<CommandSlot>& first);

// True when the last run ended by a fatal message (not by the end of its
// lines, `quit` or the line budget): the program would have ended there, so
// its state is not checked.
bool ended();

// Writes bytes to a file of the scratch directory.
void write_file(const std::string& name, const uint8_t* data, size_t size);

// Checks the counts and cross references of the library, the molecule, the
// lists and the stored labellings; on a broken invariant prints what is wrong
// and aborts, which the fuzzer reports as a crash.
void check_model(const std::string& when);

// The NMRView records of the peaks: NMRView record i belongs to peak record
// i, and only peak records 1..nvpeaks have one (nvpeaks <= npeaks, within the
// arrays). check_model checks this much. stamp_peaks marks every NMRView
// record with the list and positions of its peak record (in the text field,
// which no reader or writer uses); check_peaks then also finds each marked
// record at a peak record with that list and those positions, which holds as
// long as the commands in between move, remove or append peak records but
// change no positions or lists.
void stamp_peaks();
void check_peaks(const std::string& when);

// What a read of `file` promises on failure, checked against the fixed state:
// "library" (no molecule left on a changed library, and the library reader
// run alone leaves the library as it was when it fails),
// "sequence" (no molecule), "labellings" (stored labellings unchanged),
// "model" (library, molecule, lists unchanged), "" (nothing beyond check_model).
// A promise is a list of these words; read_target adds "peaks" (after a
// read, peak-moving commands keep every NMRView record with its peak).
void check_promise(const std::string& promise, const std::string& file);
// True when the promise (a list of words) holds the word.
bool promises(const std::string& promise, const std::string& word);

// Fails the input with a message (abort, seen by the fuzzer as a crash).
[[noreturn]] void fail(const std::string& what);

// The product's command table with the schedule searches made empty: they run
// for minutes by design (addbatch tries every order of the batch,
// showwhatsleft every code for a pair) and are no part of what is fuzzed.
const std::vector<CommandSlot>& searchless_table();

}  // namespace fuzz
