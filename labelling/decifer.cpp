// Observed sample patterns matched against stored labelling 1.
#include "labelling/decifer.h"

#include <fstream>

#include "files/textio.h"
#include "labelling/labeldata.h"
#include "labelling/labutil.h"
#include "labelling/plainline.h"
#include "labelling/uniquepairs.h"
#include "mervol/messages.h"
#include "model/telvadata.h"

namespace lab_decifer_labeling {

// Turns a text file of sample patterns into integer codes and lists, for each, the stored pair
// whose schedule number equals it. The vectors and seqlength carry the patterns from reader to
// listing, so the file must be read first; until then seqlength is 0 and nothing is listed.
std::vector<int> schednrs(kPatterns + 1, 0);
std::vector<int> reference(kPatterns + 1, 0);
int seqlength = 0;

namespace {

constexpr int kLine = 80;  // a pattern line is read as 80 characters

std::string resname(int type) {
  const Telvadata& d = telvadata;
  return (type >= 1 && type <= d.naa) ? d.aanam(type) : std::string();
}

}  // namespace

bool get_schedule_from_file(const std::string& filename) {
  std::string name = lab_utils::rtrim(filename);
  plain::line(name);
  std::ifstream in;
  if (!textio::openread(in, name)) {
    errmsg("Input file " + strq(name) + " cannot be opened.");
    return false;
  }
  std::string line;
  int n = 0;
  while (n < kPatterns && std::getline(in, line)) {
    ++n;
    schednrs[n] = uniquepairs::texttobinary(line.substr(0, kLine), 'X');
    reference[n] = n;
  }
  // Entries beyond n keep the codes of a longer earlier file, so loops must stop at seqlength.
  seqlength = n;
  return true;
}

void get_assigned_pairs() {
  const LabLabeldata& d = lab_labeldata;
  for (int i = 1; i <= seqlength; ++i) {
    // Only ten samples are printed, but the search below compares whole codes, so patterns that
    // look alike here can get different pairs.
    std::string line = uniquepairs::binarytotext(schednrs[i]).substr(0, 10);
    for (int j = 1; j <= d.ilabelsize[1]; ++j) {
      if (d.ischedulenr(j, 1) != schednrs[i]) continue;
      line += ' ';
      line += strq(resname(d.ias_front(j, 1)));
      line += strq(resname(d.ias_end(j, 1)));
      line += "ref:";
      line += intp(reference[i]);
      break;
    }
    putlin(2, intn(i, 3) + line);
  }
}

}  // namespace lab_decifer_labeling
