// The score command: reads an assignment file, rebuilds and scores it on a
// freshly built problem and writes the score of every coherence.
#include <iostream>

#include "assign/control.h"
#include "assign/datastruct.h"
#include "assign/score.h"
#include "files/textio.h"
#include "mervol/params.h"
#include "mervol/textutil.h"

namespace {

constexpr int kNameLen = 80;
const std::string kSuffix = "_s.txt";

// The handler's problem and file names live for the whole program run.
datastruct DATA;
std::string FILENAM;
std::string SCORENAM;

}  // namespace

std::string score_name(const std::string& filenam) {
  const std::string name = textio::rtrim(filenam);
  const size_t dot = name.find('.');
  std::string prefix = dot == std::string::npos ? name : name.substr(0, dot);
  if (prefix.size() > kNameLen - kSuffix.size()) prefix.resize(kNameLen - kSuffix.size());
  return prefix + kSuffix;
}

void scorefunction(Words& par, int& count, int) {
  using namespace control_class;
  params(par, count, "file=*=");
  FILENAM = textio::fmta(getpar("file"), kNameLen);
  if (textio::rtrim(FILENAM).empty()) FILENAM = textio::fmta("ass.txt", kNameLen);
  // Safe mode: both names are checked before anything is read or written.
  chknam(FILENAM);
  chknam(score_name(FILENAM));
  datastruct_class::init_datastruct(DATA);
  load_spectra(DATA);
  load_atoms(DATA);
  load_res(DATA);
  make_coh(DATA);
  load_exppeaks(DATA);
  init_score(DATA);
  std::cout << " Scoring... " << FILENAM << '\n';
  load_assignment(DATA, FILENAM);
  rebuild_assignment(DATA);
  score_assignment(DATA);
  SCORENAM = textio::fmta(score_name(FILENAM), kNameLen);
  write_localscore(DATA, textio::rtrim(SCORENAM));
}
