/*
 * Turns the words of one command line into a picture file. The words become Options, which
 * together with a parameter set's keys fill one RenderSettings; then the formula is loaded, the
 * palette chosen, and the picture drawn, encoded and written. The steps in run share and change
 * that RenderSettings, so their order decides which value wins. Helpers stop the work by throwing
 * a RenderFailure, which render_command turns into an exit code or a UsageError.
 */
#include "gallery/render_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "gallery/command.h"
#include "gallery/render_progress.h"
#include "language/entry_finder.h"
#include "platform/control_bytes.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "render/palette.h"
#include "render/par_file.h"
#include "render/png_writer.h"

namespace tessera::gallery {

namespace {

using render::KeyError;
using render::RenderSettings;

// A failure that ends the command with a message and an exit code.
struct RenderFailure {
  // kRenderUsage makes render_command throw a UsageError; any other code is returned after the
  // message is printed.
  int code;
  std::string message;
};

// Since it never returns, callers may use a value such as *found straight after the check that
// calls it.
[[noreturn]] void fail(int code, std::string message) {
  throw RenderFailure{code, std::move(message)};
}

struct Options {
  std::string file;
  std::string name;
  std::string out;
  std::optional<std::pair<int, int>> size;
  // A list rather than a map: an option given twice is applied twice, in command-line order.
  std::vector<std::pair<std::string, std::string>> keys;  // applied after the .par's
  // When set, run puts it in place of the parameter set's map= and colors=.
  std::optional<std::string> map_file;
  std::vector<std::string> folders;      // --formulas
  std::vector<std::string> map_folders;  // --maps
  // 0 means that --threads was not given, as the option itself takes 1 to 1024.
  int threads = 0;
};

// Options that set a key of the same meaning as in a .par.
struct KeyOption {
  const char* option;
  const char* key;
};
// The names differ only for --functions, whose key is the singular function. A row here needs its
// counterpart in kRenderOptions, which is what the command line is split by.
constexpr KeyOption kKeyOptions[] = {
    {"--corners", "corners"}, {"--center-mag", "center-mag"}, {"--maxiter", "maxiter"},
    {"--params", "params"},   {"--functions", "function"},    {"--inside", "inside"},
    {"--outside", "outside"}, {"--passes", "passes"},         {"--periodicity", "periodicity"},
    {"--logmap", "logmap"},   {"--symmetry", "symmetry"},
};

// Refuses the empty string, signs and spaces, so "8x", "+8x8" and "8x 8" fail as sizes before any
// number is parsed.
bool digits_only(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Sorts the split words into Options without touching the settings: options that stand for a key
// are only queued here, and run applies them after the parameter set's own keys.
Options parse_options(const std::vector<std::string>& args) {
  CommandWords words = split_command_words(kRenderCommand, args);
  Options o;
  for (const auto& [option, value] : words.options) {
    const std::string_view word = option->name;
    const auto key = std::find_if(std::begin(kKeyOptions), std::end(kKeyOptions),
                                  [&](const KeyOption& k) { return word == k.option; });
    if (key != std::end(kKeyOptions)) {
      // Lower-cased, so a message about a bad value quotes it that way: --center-mag 0/0/Inf is
      // reported as center-mag=0/0/inf.
      o.keys.emplace_back(key->key, to_lower(value));
    } else if (word == "--out") {
      o.out = value;
    } else if (word == "--size") {
      // Each side read whole, so that a number past any integer's range is
      // refused rather than wrapped.
      const std::size_t x = value.find_first_of("xX");
      std::int64_t w = 0, h = 0;
      // The npos test comes first because the later ones cut the string at x. The split is at the
      // first x, so "8x8x8" leaves "8x8" as the height and is refused. 4294967298 fits the 64-bit
      // w and fails the upper limit, where 32 bits would have wrapped it to 2.
      if (x == std::string::npos || !digits_only(value.substr(0, x)) ||
          !digits_only(value.substr(x + 1)) || !render::parse_long(value.substr(0, x), w) ||
          !render::parse_long(value.substr(x + 1), h) || w < 2 || h < 2 || w > 32767 || h > 32767) {
        fail(kRenderUsage, "--size " + value + ": needs WIDTHxHEIGHT, each from 2 to 32767");
      }
      // The range check above makes the narrowing to int lossless.
      o.size = std::make_pair(static_cast<int>(w), static_cast<int>(h));
    } else if (word == "--map") {
      o.map_file = value;
    } else if (word == "--formulas") {
      // Repeated --formulas and --maps add up in the order given, while a repeated --out, --size
      // or --map keeps the last value.
      o.folders.push_back(value);
    } else if (word == "--maps") {
      o.map_folders.push_back(value);
    } else if (word == "--threads") {
      std::int64_t n = 0;
      if (!render::parse_long(value, n) || n < 1 || n > 1024) {
        fail(kRenderUsage, "--threads " + value + ": needs a number from 1 to 1024");
      }
      o.threads = static_cast<int>(n);
    } else {
      // Reached when kRenderOptions has a row that neither kKeyOptions nor a branch above handles.
      // It is not a RenderFailure, so render_command lets it through.
      throw unhandled_option(kRenderCommand, *option);
    }
  }
  // Checked after the options, so a bad option value is reported before a missing operand.
  if (words.operands.size() != 2) fail(kRenderUsage, "needs a file and an entry name");
  o.file = words.operands[0];
  o.name = words.operands[1];
  // Uses the name as typed, not as the entry spells it: asking for mandel gives mandel.png even
  // when the entry is Mandel.
  if (o.out.empty()) o.out = o.name + ".png";
  return o;
}

// On failure the caller should ask for the error text at once, before another platform call can
// replace the last error.
bool read_file(Platform& platform, const std::string& name, std::string& bytes) {
  std::string reason;  // open_error says why, from the platform's last error
  return read_whole_file(platform, name, bytes, reason);
}

std::string open_error(Platform& platform, const std::string& name) {
  return "cannot read " + name + ": " + platform.error_text(platform.last_error());
}

// Joins with ", ": a and b give "a, b", and no names give an empty string.
std::string listed(const std::vector<std::string>& names) {
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  return list;
}

// The palette the settings name. A map file that the parameter set names
// and that is nowhere to be found leaves the default palette, and is noted
// among what was not drawn; one named on the command line must be there.
render::Palette load_palette(Platform& platform, RenderSettings& s, const Options& o,
                             const std::string& par) {
  // A map file wins over colors=, and the default palette is used when neither is set.
  if (s.map_file) {
    const std::string& name = *s.map_file;
    render::PlatformLibraryFiles files(platform);
    std::vector<std::string> tried;
    auto found = render::find_map_file(name, par, o.map_folders, files, &tried);
    if (!found) {
      // run copies --map into s.map_file, so o.map_file is what tells a name from the command line
      // from one in the parameter set.
      if (o.map_file)
        fail(kRenderFailed, "map file " + name + " not found (looked in " + listed(tried) + ")");
      // Changes the settings, so run has to load the palette before it collects the keys that were
      // not drawn.
      s.unsupported.push_back("map=" + name);
      return render::default_palette();
    }
    std::string bytes;
    // A map that was found but cannot be read ends the command, even when the parameter set named
    // it.
    if (!read_file(platform, *found, bytes)) {
      fail(kRenderFailed,
           "cannot read map file " + *found + ": " + platform.error_text(platform.last_error()));
    }
    return render::parse_map(bytes, s.picture.version);
  }
  if (s.colors) {
    std::string error;
    auto p = render::parse_colors(*s.colors, &error);
    if (!p) fail(kRenderFailed, error);
    return *p;
  }
  return render::default_palette();
}

std::string number_text(double v) {
  char buf[40];
  // 17 significant digits are enough to read the same double back.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Messages quote the keys and values of a parameter file, whatever bytes
// it holds: none reaches the terminal raw.
void say(Platform& platform, const std::string& line) {
  // The newline is added after the escaping, so it still ends the line.
  std::string text = "tessera-gallery render: " + escape_control_bytes(line) + "\n";
  platform.console_write(ConsoleStream::err, text.data(), text.size());
}

// An empty `where` marks a key from the command line, whose failure is a usage error; a key from a
// parameter file fails with kRenderFailed and names the file and entry.
void apply(RenderSettings& s, const std::string& key, const std::string& value,
           const std::string& where) {
  try {
    render::apply_key(s, key, value);
  } catch (const KeyError& e) {
    fail(where.empty() ? kRenderUsage : kRenderFailed,
         where.empty() ? std::string("bad option: ") + e.what() : where + ": " + e.what());
  }
}

// The settings of a parameter file's entry, and where the formula it names
// is found: in the folders given, then in the current directory.
render::FormulaLocation formula_of_par_entry(const Options& o, const std::string& bytes,
                                             RenderSettings& s, FormulaEngine& engine) {
  auto body = render::find_par_entry(bytes, o.name);
  if (!body) fail(kRenderFailed, "no entry " + o.name + " in " + o.file);
  // Keys are applied in the order written and before the type is looked at, so a bad value is
  // reported ahead of a wrong type.
  for (const auto& [key, value] : render::parse_keys(*body)) {
    apply(s, key, value, o.file + " " + o.name);
  }
  if (s.type != "formula") {
    fail(kRenderFailed,
         o.name + " in " + o.file + " is of type=" + s.type + "; only type=formula is drawn");
  }
  if (s.formula_name.empty())
    fail(kRenderFailed, o.name + " in " + o.file + " names no formula (formulaname=)");
  // The folders given, then the collection in the current directory.
  std::vector<std::string> folders = o.folders;
  // A "." already given with --formulas keeps its place in the search order instead of being
  // searched again at the end.
  if (std::find(folders.begin(), folders.end(), ".") == folders.end()) folders.push_back(".");
  // The parameter file itself is part of the search, since it may carry the formula as a frm:
  // entry.
  render::FormulaSearch search{s.formula_file, s.formula_name, o.file, folders};
  std::vector<std::string> tried;
  auto found = render::locate_formula(search, engine, &tried);
  if (!found) {
    fail(kRenderFailed,
         "formula " + s.formula_name + " not found (looked in " + listed(tried) + ")");
  }
  return *found;
}

// The text chunks of the picture: what drew it, from what, with which corners.
render::TextChunks png_text(const Options& o, const render::Image& image,
                            const std::string& unsupported) {
  render::TextChunks text{{"Software", "tessera-gallery"}, {"Title", o.name}, {"Source", o.file}};
  // The corners the drawing reports having used, which rounding can make differ slightly from
  // those asked for.
  const render::Corners& c = image.used;
  text.emplace_back("Corners", number_text(c.xmin) + "/" + number_text(c.xmax) + "/" +
                                   number_text(c.ymin) + "/" + number_text(c.ymax) + "/" +
                                   number_text(c.x3rd) + "/" + number_text(c.y3rd));
  if (!unsupported.empty()) text.emplace_back("Not supported", unsupported);
  return text;
}

// Only a regular file (or nothing) is replaced by the picture: the rename
// would put it in the place of a device, a FIFO or a link as well.
void refuse_unless_regular(Platform& platform, const std::string& out) {
  FileStatus st;
  if (platform.file_status(out, st) && st.type != FileType::regular)
    fail(kRenderFailed, "cannot write " + out + ": it exists and is not a regular file");
}

// viewwindows=: the picture takes the window's size on the screen it would
// otherwise fill; a window that does not fit leaves the screen's size, with
// the note returned.
std::string fit_view_window(RenderSettings& s) {
  // Needs the final screen size, so run calls it after --size and the keys. On a 160x120 screen,
  // viewwindows=2/1 gives a 60x60 picture; a 1600x900 window on a 64x48 screen leaves 64x48.
  if (!s.view_windows) return "";
  render::Picture& p = s.picture;
  const render::WindowSize w = render::window_size(*s.view_windows, p.width, p.height);
  if (!w.fits) {
    return "viewwindows=" + s.view_windows_text + ": a window of " + std::to_string(w.width) + "x" +
           std::to_string(w.height) + " does not fit the " + std::to_string(p.width) + "x" +
           std::to_string(p.height) +
           " screen; drawn on the whole screen, as the successor draws it";
  }
  p.width = static_cast<int>(w.width);
  p.height = static_cast<int>(w.height);
  return "";
}

// Does the checks that can fail early, from the output's type to the palette, before the costly
// drawing, and prints its notes once the picture is written.
int run(const std::vector<std::string>& args, Platform& platform, FormulaEngine& engine) {
  Options o = parse_options(args);
  RenderProgress progress(platform);
  refuse_unless_regular(platform, o.out);
  RenderSettings s;
  // For a formula file this already is the place to load from; a parameter set replaces it with
  // what the search finds.
  render::FormulaLocation where{o.file, o.name, 0};
  std::string bytes;
  if (!read_file(platform, o.file, bytes)) fail(kRenderFailed, open_error(platform, o.file));
  // Stays empty for a formula file, so the map search has no parameter file's folder to look in.
  std::string par;
  // The kind is decided from the file's name, not from its contents.
  if (language::file_kind_for(o.file) == language::FileKind::parameter) {
    par = o.file;
    where = formula_of_par_entry(o, bytes, s, engine);
  } else if (!engine.holds(o.file, o.name)) {
    fail(kRenderFailed, "no formula " + o.name + " in " + o.file);
  }
  // Comes after the parameter set's keys, so --size wins, and before the view window, which is
  // measured against it.
  if (o.size) {
    s.picture.width = o.size->first;
    s.picture.height = o.size->second;
  }
  for (const auto& [key, value] : o.keys) apply(s, key, value, "");
  const std::string window_note = fit_view_window(s);
  if (o.map_file) {
    s.map_file = o.map_file;
    // Dropped so that the map from the command line is the one source of colours left.
    s.colors.reset();
  }

  std::string message;
  std::unique_ptr<LoadedFormula> formula = engine.load(where, message);
  if (!formula) fail(kRenderFailed, message.empty() ? where.name + " does not parse" : message);
  // Both come from the formula rather than from keys, and the picture must carry them before draw
  // is called.
  s.picture.formula_symmetry = formula->symmetry();
  s.picture.reads_before_set = formula->reads_before_set();
  render::Palette palette = load_palette(platform, s, o, par);

  render::DrawOptions draw;
  draw.threads = o.threads;
  draw.progress = &progress;
  render::Image image = formula->draw(s.picture, draw, nullptr);
  // Takes the progress line off the terminal before any message is printed there.
  progress.clear();

  std::string unsupported;
  for (const auto& u : render::keys_not_drawn(s))
    unsupported += (unsupported.empty() ? "" : " ") + u;
  const render::TextChunks text = png_text(o, image, unsupported);

  std::string png;
  try {
    png = render::encode_png(image, palette, text);
  } catch (const std::runtime_error& e) {
    fail(kRenderFailed, e.what());
  }
  std::string error;
  // Looked at again because something else may have taken the name while the picture was drawn.
  refuse_unless_regular(platform, o.out);
  // The picture is written under a temporary name and renamed, so a failed write does not leave
  // half a picture at o.out.
  if (!render::write_file_atomically(platform, o.out, png, error)) fail(kRenderFailed, error);
  if (!unsupported.empty()) say(platform, "not supported, drawn without: " + unsupported);
  if (render::boundary_tracing_refused(s.picture)) {
    say(platform,
        "passes=b cannot be used with inside=0 or outside=0: the picture is left blank, "
        "as the successor leaves it");
  }
  if (!window_note.empty()) say(platform, window_note);
  const std::string written = progress.written_line(o.out, image.width, image.height, png.size());
  // An OutputError is not a RenderFailure either, so it passes through render_command to the
  // caller.
  if (!platform.console_write(ConsoleStream::out, written.data(), written.size()))
    throw OutputError("standard output");
  return kRenderOk;
}

}  // namespace

// Each row is the option, the form of its value and its help text; the value's form is also quoted
// when a value is missing, as in "--out needs a value (F.png)".
constexpr OptionRow kRenderOptions[] = {
    {"--out", "F.png", "the picture's file (default NAME.png)"},
    {"--size", "WxH", "the picture's size in pixels (default 800x600)"},
    {"--corners", "x0/x1/y0/y1[/x3/y3]", "the region by its corners"},
    {"--center-mag", "Xc/Yc/Mag[/XMag/Rot/Skew]", "the region by its centre and magnification"},
    {"--maxiter", "N", "the iteration limit (2 or more)"},
    {"--params", "a/b/...", "up to 10 parameter values (p1 to p5)"},
    {"--functions", "f1/f2/...", "the choices of fn1 to fn4"},
    {"--inside", "I",
     "a colour number, or maxiter, zmag, bof60, bof61, epsiloncross,\nstartrail, period, atan, "
     "fmod"},
    {"--outside", "O",
     "a colour number (-8 to 255), or iter, real, imag, mult, summ, atan,\nfmod, tdis"},
    {"--passes", "1|2|3|g|t|b|d|p|o|s",
     "the order of computation: 1 every pixel, g solid guessing (p too),\nt tesseral, b boundary "
     "tracing; 2, 3 and d as 1; o and s drawn as 1\nand listed as not drawn"},
    {"--periodicity", "N", "periodicity checking (0 off, negative shows caught cycles)"},
    {"--logmap", "yes|old|N", "logarithmic colours"},
    {"--symmetry", "NAME", "force none, xaxis, yaxis, xyaxis, origin or pi"},
    {"--map", "FILE.map", "the palette from a map file"},
    {"--formulas", "DIR", "a folder to look for formulas in (may be given again)"},
    {"--maps", "DIR", "a folder to look for map files in (may be given again)"},
    {"--threads", "N", "threads to draw on (default: every core)"},
};

// A const at namespace scope would be local to this file; the extern declaration in the header
// gives it external linkage.
const CommandDescription kRenderCommand{
    "render", "FILE NAME [--out F.png] [options]",
    "draw one formula, or one parameter set of type=formula, as an indexed PNG", kRenderOptions};

// The boundary where RenderFailure stops: the type is local to this file, so callers see an exit
// code or a UsageError, and other exceptions pass through unchanged.
int render_command(const std::vector<std::string>& args, Platform& platform,
                   FormulaEngine& engine) {
  try {
    return run(args, platform, engine);
  } catch (const RenderFailure& f) {
    if (f.code == kRenderUsage) throw UsageError("render: " + f.message);
    say(platform, f.message);
    return f.code;
  }
}

}  // namespace tessera::gallery
