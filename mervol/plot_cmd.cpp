// The plot command: picks the sub-command, echoes the command into the open
// document, evaluates list-mode words and runs the document, settings,
// clipping and text-line sub-commands (the drawing ones are in plot_sub).
#include "mervol/plot_cmd.h"

#include "mervol/grafdata.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_file.h"
#include "mervol/plot_set.h"
#include "mervol/plot_sub.h"
#include "mervol/textutil.h"

namespace {

using textutil::rtrim;

const char* const kCommandSpec =
    "*command=ps|mif|close|file|set|line|polygon|curve|shape|rectangle|arc|"
    "dot|square|caro|plus|cross|triangle|errorbar|"
    "spline|fit|clip|text|label|layout|frame|scale|"
    "write|comment|function=set **";

const char* const kGroup1 =
    "** textsize=@r=0 rotate=on|off=off font=Times|Helvetica|Courier|Symbol=Times "
    "align=*=left weight=regular|bold=regular "
    "angle=regular|italic|oblique=regular";
const char* const kGroup2 =
    "** linewidth=@r=0 marksize=@r=0 dash=*= fill=@i=-1 border=on|off=on "
    "x0=@r=0 y0=@r=0 x1=@r=0 y1=@r=0 "
    "X0=@r=0 Y0=@r=0 X1=@r=0 Y1=@r=0";
const char* const kGroup3 =
    "** mode=normal|list=normal autoscale=on|off|x|y|x,y=on "
    "color=black|white|red|green|blue|cyan|magenta|"
    "yellow=black";

// An empty line and the command as a comment; false when no document is open.
bool echo(const std::string& sub, const Words& words, int count) {
  if (!gcomnt(" ")) return false;
  gcomnt(plot_text(sub, words, count));
  return true;
}

std::string value(const std::string& name) { return rtrim(getpar(name)); }

void open_document(const std::string& sub, Words& words, int& count) {
  if (!paramsok(words, count, "file=@f." + sub + " orientation=portrait|landscape=portrait"))
    return;
  gopen(value("file"), sub, value("orientation"));
  grafdata.list = false;
}

void open_plot_file(Words& words, int& count) {
  if (nested_plot_file()) return;
  if (!paramsok(words, count, "file=@f.grf")) return;
  // List mode goes off when the file runs: a file refused for its form
  // leaves it as it was.
  gfile(value("file"));
}

void apply_text_group() {
  if (havpar("textsize")) gsetr("textsize", rparam("textsize"));
  if (havpar("rotate")) gsetl("rotate", value("rotate") == "on");
  if (havpar("font")) gsets("font", value("font"));
  if (havpar("align")) gsets("align", value("align"));
  if (havpar("weight")) gsetl("bold", value("weight") == "bold");
  if (havpar("angle")) gsetl("italic", value("angle") == "italic" || value("angle") == "oblique");
}

void apply_line_group() {
  if (havpar("linewidth")) gsetr("linewidth", rparam("linewidth"));
  if (havpar("marksize")) gsetr("marksize", rparam("marksize"));
  if (havpar("dash")) gsets("dash", getpar("dash"));
  if (havpar("fill")) gseti("fill", iparam("fill"));
  if (havpar("border")) gsetl("border", value("border") == "on");
  for (const char* w : {"x0", "y0", "x1", "y1", "X0", "Y0", "X1", "Y1"})
    if (havpar(w)) gsetr(w, rparam(w));
}

void apply_mode_group() {
  if (havpar("mode")) {
    const std::string m = value("mode");
    if (m == "list" || m == "normal") grafdata.list = m == "list";
  }
  if (havpar("autoscale")) gsets("autoscale", value("autoscale"));
  if (havpar("color")) gsets("color", value("color"));
}

// Each group takes its own options and lets the others pass; the third
// group's options apply even after a parse error, and the final parse
// reports every word that no group took.
void set_command(Words& words, int& count) {
  if (!paramsok(words, count, kGroup1)) return;
  apply_text_group();
  if (!paramsok(words, count, kGroup2)) return;
  apply_line_group();
  paramsok(words, count, kGroup3);
  apply_mode_group();
  paramsok(words, count, " ");
}

void clip_command(Words& words, int& count) {
  if (count == 4) {
    if (paramsok(words, count, "x1=@r y1=@r x2=@r y2=@r"))
      gclip(rparam("x1"), rparam("y1"), rparam("x2"), rparam("y2"));
  } else if (paramsok(words, count, "action=off=off")) {
    gclip(0.0, 0.0, 0.0, 0.0);
  }
}

}  // namespace

void cmdplo(Words& words, int& count, int) {
  if (!paramsok(words, count, kCommandSpec)) return;
  const std::string sub = value("command");
  setcmd("plot " + sub);
  bool document = sub == "ps" || sub == "mif" || sub == "close" || sub == "file";
  if (!document && !echo(sub, words, count)) return;
  std::string axis;
  bool exact = false;
  if (sub == "scale") {
    if (!paramsok(words, count, "axis=x|y ** exact")) return;
    axis = value("axis");
    exact = option("exact");
  }
  PlotColumns columns;
  PlotColumns* cols = nullptr;
  if (grafdata.list && grafdata.ndat > 0 && plot_listsub(sub)) {
    if (!plot_evaluate(sub, words, count, columns)) return;
    cols = &columns;
  }
  if (sub == "ps" || sub == "mif") {
    open_document(sub, words, count);
  } else if (sub == "close") {
    if (paramsok(words, count, " ")) gclose();
  } else if (sub == "file") {
    open_plot_file(words, count);
  } else if (sub == "set") {
    set_command(words, count);
  } else if (sub == "clip") {
    clip_command(words, count);
  } else if (sub == "write" || sub == "comment") {
    std::string text = plot_text("", words, count);
    if (text.empty()) text.assign(1, ' ');
    if (sub == "write") gwrite(text);
    else gcomnt(text);
  } else {
    plot_subcommand(sub, words, count, cols, axis, exact);
  }
}
