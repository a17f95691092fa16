// The EPS document: its fixed header, prolog, set-up and trailer, the comment
// and raw lines of the body, and the plot file opened for reading.
#include "mervol/plot_eps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "mervol/grafdata.h"
#include "mervol/mervoldata.h"
#include "mervol/messages.h"
#include "mervol/plot_set.h"
#include "mervol/textcheck.h"
#include "mervol/textutil.h"

namespace {

using textutil::rtrim;

// The document is written beside its file and put in place when it is
// closed (or the session ends), so that a failed write leaves the old file.
// It is one of the interpreter's documents, flushed with the output units
// before a parallel loop forks.
OutFile g_doc;
constexpr int kGrfUnit = 61;
constexpr size_t kLineText = 400;

std::string g_outname;      // file name of the open document
bool g_outfailed = false;   // a write or close failure was reported

std::unique_ptr<std::istream> g_grf;
std::string g_grfname;

// Extent of what the document draws, page points (empty while lo > hi).
// Raw lines written by the user are not looked into.
struct Extent {
  double x0 = 1.0, y0 = 1.0, x1 = 0.0, y1 = 0.0;
} g_extent;

// The bounding box is known only when the document ends: the header holds
// "(atend)" padded to the longest box line, and closing the document writes
// the box over it (readers that crop take the box from the header only).
constexpr size_t kBoxWidth = 48;
const char* const kBoxHead = "%%BoundingBox: (atend)";
std::streamoff g_boxpos = -1;  // offset of the header's box line
bool g_pagebegun = false;      // the page set-up was written

// The extent as the integer box line, padded. A document that draws nothing
// keeps the page area of the default layout (readers refuse an empty box).
// The box ends 10000 points (3.5 m) from the page corner: readers refuse
// larger pages, and drawing that far off lies on no page.
std::string box_line() {
  const Extent& e = g_extent;
  std::string line = "%%BoundingBox: 40 40 540 790";
  if (e.x0 <= e.x1) {
    auto edge = [](double v, bool up) {
      v = std::clamp(up ? std::ceil(v) : std::floor(v), -1.0e4, 1.0e4);
      return std::to_string(static_cast<long long>(v));
    };
    line = "%%BoundingBox: " + edge(e.x0, false) + " " + edge(e.y0, false) + " " +
           edge(e.x1, true) + " " + edge(e.y1, true);
  }
  line.resize(kBoxWidth, ' ');
  return line;
}

// Header and prolog, lines 1 to 38 of the document.
const char* const kHead[] = {
    "%!PS-Adobe-3.0 EPSF-3.0",
    "%%Creator: Mervol",
    "%%Pages: 1",
    "%%DocumentFonts: (atend)",
    kBoxHead,
    "%%EndComments",
    "%%BeginProlog",
    "%",
    "% ------ Definitions ------",
    "%",
    "/mervoldict 20 dict def",
    "mervoldict begin",
    "/font { exch findfont exch scalefont setfont } def",
    "/arcpath { /te exch def /tb exch def /b exch def",
    "           /a exch def /y exch def /x exch def newpath",
    "           x y translate 1 b a div scale 0 0 a tb te arc",
    "           1 a b div scale 0 x sub 0 y sub translate",
    "           te tb sub 359.9 ge { closepath } if } def",
    "/rect { newpath 4 copy moveto pop exch lineto 3 copy",
    "        pop lineto exch lineto pop closepath } def",
    "/area { fillmode } def",
    "/borderarea { gsave fillmode grestore stroke } def",
    "/paint { gsave /sat exch def currentrgbcolor sat add",
    "         exch sat add 3 -1 roll sat add 3 1 roll exch",
    "         setrgbcolor fill grestore } def",
    "/hatch { gsave /angle exch def /spacing exch def ",
    "         setlinewidth clip pathbbox",
    "         2 { 3 index 2 index add 2 div } repeat",
    "         translate angle rotate",
    "         2 { 3 index 2 index sub } repeat",
    "         dup mul exch dup mul add sqrt 2 div ",
    "         /delta exch def pop pop pop pop",
    "         delta -1 mul spacing delta {",
    "         newpath dup delta -1 mul exch moveto",
    "         delta exch lineto stroke } for grestore } def",
    "end",
    "%%EndProlog",
    "%%BeginSetup",
};

std::ostream* out() { return g_doc.active() ? &g_doc.stream() : nullptr; }

void write_failed() {
  if (g_outfailed) return;
  g_outfailed = true;
  errmsg("Cannot write output plot file " + strq(g_outname) + ".");
}

bool no_document() {
  if (!grafdata.closed && out()) return false;
  errmsg("No plot file open.");
  return true;
}

bool is_directory(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void gdrawn(double x, double y, double margin) {
  // The set-up puts the device origin at (300, 425) of the page and turns a
  // landscape document by 90 degrees about it.
  const GrafData& g = grafdata;
  const double px = g.port ? 300.0 + x : 300.0 - y;
  const double py = g.port ? 425.0 + y : 425.0 + x;
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  Extent& e = g_extent;
  const double m = std::fabs(margin);
  if (e.x0 > e.x1) {
    e = {px - m, py - m, px + m, py + m};
    return;
  }
  e.x0 = std::min(e.x0, px - m), e.y0 = std::min(e.y0, py - m);
  e.x1 = std::max(e.x1, px + m), e.y1 = std::max(e.y1, py + m);
}

void gput(const std::string& line) {
  std::ostream* f = out();
  if (!f) return;
  *f << line << '\n';
  if (!*f) write_failed();
}

bool gcomnt(const std::string& text) {
  if (no_document()) return false;
  std::string t = rtrim(text.substr(0, kLineText));
  // A carriage return or form feed ends a comment for a printer, which would
  // take the rest of the line as program text.
  for (char& c : t)
    if (c == '\r' || c == '\f' || c == '\n') c = ' ';
  gput(t.empty() ? std::string() : "% " + t);
  return true;
}

bool gwrite(const std::string& line) {
  if (no_document()) return false;
  gput(rtrim(line.substr(0, kLineText)));
  return true;
}

void gclose() {
  GrafData& g = grafdata;
  if (g.clip && !g.closed) {
    g.clip = false;
    gput("grestore");
  }
  if (no_document()) return;
  gcomnt(" ");
  gcomnt("------ Trailer ------");
  gcomnt(" ");
  // A document left open after an illegal orientation never began its page
  // (no "saveobj", no "mervoldict begin"): its trailer has nothing to end.
  if (g_pagebegun) gput("end"), gput("saveobj restore");
  for (const char* l : {"showpage", "%%Trailer"}) gput(l);
  std::string fonts = "%%DocumentFonts: ";
  for (int k = 1; k <= g.nfonts; ++k) fonts += textutil::trim(g.fonts[k]) + " ";
  gput(fonts);
  std::ostream* f = out();
  f->flush();
  if (!*f) write_failed();
  if (g_boxpos >= 0 && *f && !g_doc.writeat(g_boxpos, box_line())) write_failed();
  if (g_outfailed) g_doc.discard();
  else if (!g_doc.commit()) write_failed();
  g.closed = true;
}

void gopen(const std::string& file0, const std::string& format, const std::string& orientation) {
  GrafData& g = grafdata;
  if (rtrim(format) != "ps") {
    errmsg("Illegal plot format " + strq(format) + ".");
    return;
  }
  if (out()) gclose();
  g.closed = true;
  const std::string file = textutil::trim(file0);
  chknam(file);
  g_outname = file;
  g_outfailed = false;
  if (file.empty() || is_directory(file) || !g_doc.open(file, false)) {
    errmsg("Cannot open output plot file " + strq(file) + ".");
    return;
  }
  auto& docs = mervoldata.documents;
  if (std::find(docs.begin(), docs.end(), &g_doc) == docs.end()) docs.push_back(&g_doc);
  g_extent = Extent{};
  g_boxpos = -1;
  g_pagebegun = false;
  for (const char* l : kHead) {
    if (l != kBoxHead) {
      gput(l);
      continue;
    }
    std::ostream* f = out();
    if (f) g_boxpos = f->tellp();
    std::string head = l;
    head.resize(kBoxWidth, ' ');
    gput(head);
  }
  g.closed = false;
  gcomnt(" ");
  gcomnt("------ Initializations ------");
  gcomnt(" ");
  gput("1 setlinejoin");
  gput("300 425 translate");
  g.xoffst = g.yoffst = 0.0;
  g.xd0 = g.yd0 = -250.0;
  g.xd1 = g.yd1 = 250.0;
  const std::string orient = rtrim(orientation);
  if (orient == "portrait") {
    g.port = true;
  } else if (orient == "landscape") {
    g.port = false;
    gput("90 rotate");
  } else {
    errmsg("Illegal plot orientation " + strq(orientation) + ".");
    return;
  }
  g.xu0 = g.xd0, g.xu1 = g.xd1, g.yu0 = g.yd0, g.yu1 = g.yd1;
  gsets("autoscale", "on");
  gsets("color", "black");
  gsetr("linewidth", 1.0);
  gsets("dash", " ");
  gseti("fill", 0);
  g.border = true;
  g.clip = false;
  g.tsize = 12.0;
  g.sizem = 3.0;
  g.nfonts = 0;
  g.font = "Helvetica";
  g.bold = g.ital = false;
  g.ihalin = g.ivalin = 0;
  g.JPANEL = -1;
  for (const char* l : {"%%EndSetup", "%%Page: 1 1", "/saveobj save def", "mervoldict begin"})
    gput(l);
  g_pagebegun = true;
  gcomnt(" ");
  gcomnt("------ Graphics ------");
  gcomnt(" ");
}

void gfile(const std::string& file0) {
  const std::string file = textutil::trim(file0);
  chknam(file);
  std::ifstream in(file, std::ios::binary);
  if (file.empty() || is_directory(file) || !in.is_open()) {
    errmsg("Cannot open input plot file " + strq(file) + ".");
    return;
  }
  // Read whole once, so that a pipe reads like a file; the plot file's
  // own check comes before it is run.
  std::string text;
  if (!textcheck::readwhole(in, file, text)) return;
  g_grf = std::make_unique<std::istringstream>(std::move(text));
  g_grfname = file;
  grafdata.iugrf = kGrfUnit;
}

std::istream* grfin() { return grafdata.iugrf > 0 ? g_grf.get() : nullptr; }

std::string grfname() { return g_grfname; }

void grfclose() {
  g_grf.reset();
  grafdata.iugrf = 0;
}
