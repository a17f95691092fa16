// Fuzz target of plot files: the input is run as the plot file "fuzz.grf"
// (which draws into a document of its own or one it opens), as the read
// target does. A document left open is closed. One input in 16 (chosen by
// its bytes, so that a finding reproduces) has every document it wrote
// rendered by Ghostscript, and a document that Ghostscript refuses is a
// finding (unless it holds raw lines of the write sub-command). Ghostscript
// must be installed (tools/setup.sh), as for the end-to-end cases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mervol/grafdata.h"
#include "mervol/plot_eps.h"
#include "tests/fuzz/harness.h"

namespace {

constexpr unsigned kSampleEvery = 16;

bool sampled(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h % kSampleEvery == 0;
}

// A document the program wrote, without raw lines of the write sub-command
// (echoed as "% write ..."): those are the user's own PostScript. The input
// itself (the plot file, which may begin like a document) is none.
bool is_document(const std::filesystem::path& p, const std::string& input) {
  std::ifstream in(p, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.compare(0, 4, "%!PS") == 0 && text.find("\n% write") == std::string::npos && text != input;
}

// Renders one document of the scratch directory, copied to a plain name
// (the input chooses the names it writes); aborts on a render error.
void render(const std::filesystem::path& doc) {
  const std::string copy = "render-copy.ps", log = "render.log";
  std::filesystem::copy_file(doc, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string cmd = "timeout 20 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + copy +
                          " > " + log + " 2>&1 < /dev/null";
  const int status = std::system(cmd.c_str());
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  if (status != 0 || text.find("Error") != std::string::npos)
    fuzz::fail("Ghostscript fails on the document " + doc.string() + " (left as " + copy +
               "):\n" + text);
  std::filesystem::remove(copy);
}

void render_documents(const std::string& input) {
  std::vector<std::filesystem::path> docs;
  for (const auto& e : std::filesystem::recursive_directory_iterator("."))
    if (e.is_regular_file() && is_document(e.path(), input)) docs.push_back(e.path());
  for (const auto& d : docs) render(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool have_gs = std::system("command -v gs > /dev/null 2>&1") == 0;
  if (!have_gs) fuzz::fail("gs not found: tools/setup.sh installs ghostscript");
  fuzz::start(FUZZ_SETUP);
  // Every input starts with no document, no data and no list mode, so that
  // what one input left does not change what the next one draws.
  ginit();
  grafdata.list = grafdata.rotate = false;
  fuzz::write_file("fuzz.grf", data, size);
  const bool sample = sampled(data, size);
  fuzz::run("plot file fuzz.grf\n", [&] {
    if (!grafdata.closed) gclose();
    if (sample) render_documents(std::string(reinterpret_cast<const char*>(data), size));
  });
  if (fuzz::ended()) return 0;
  fuzz::check_model("after the plot file");
  return 0;
}
