/*
 * Parses the words after `site`, has SiteBuilder build the site and prints one line of totals. The
 * arguments are parsed first, so a UsageError leaves before the directories or the renderer are
 * made. run_site gets both by reference and turns the builder's SiteBusy and SiteError into a
 * message and kExitFailed. The parsers of --thumb and --jobs and the renderer factory serve the
 * `same` command as well.
 */
#include "gallery/site_command.h"

#include <cstdlib>

#include "gallery/command.h"
#include "platform/console.h"
#include "platform/control_bytes.h"
#include "site/drawing_renderer.h"

namespace tessera::gallery {
namespace {

// Takes plain decimal digits only, so a sign or a space fails, and leaves out untouched on
// failure.
bool parse_number(const std::string& s, long low, long high, long& out) {
  // Six digits at most keep v at or below 999999, which a long holds, so the range can wait until
  // after the loop. Leading zeros count: "0000200" is refused.
  if (s.empty() || s.size() > 6) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

site::PictureSizes parse_thumb_size(const std::string& option, const std::string& value) {
  std::size_t x = value.find('x');
  long w = 0, h = 0;
  // npos must be ruled out first: npos + 1 wraps to 0, so "200" would otherwise pass as 200x200. A
  // second x, as in "64x48x2", leaves "48x2" for the height, which parse_number refuses.
  if (x == std::string::npos || !parse_number(value.substr(0, x), 8, 4000, w) ||
      !parse_number(value.substr(x + 1), 8, 4000, h))
    throw UsageError(option + " is WIDTHxHEIGHT (8 to 4000 each), not '" + value + "'");
  site::PictureSizes s;
  s.thumb_width = int(w);
  s.thumb_height = int(h);
  return s;
}

double parse_view_budget(const std::string& option, const std::string& value) {
  // Digits with one point at most: strtod reads them alike in any locale
  // (the program keeps "C"), and nothing else (no exponent, no "inf").
  bool ok = !value.empty() && value.size() <= 12 && value != ".";
  int points = 0;
  for (char c : value) {
    points += c == '.' ? 1 : 0;
    // Once false, ok stays false: "1.5" passes with its one point, "1.5.2" fails at the second.
    ok = ok && ((c >= '0' && c <= '9') || c == '.') && points <= 1;
  }
  const double seconds = ok ? std::strtod(value.c_str(), nullptr) : 0;
  if (!ok || seconds < 0.001 || seconds > 3600)
    throw UsageError(option + " is a number of seconds (0.001 to 3600), not '" + value + "'");
  return seconds;
}

// Never returns 0, the value SameOptions.threads keeps when no --jobs is given.
int parse_jobs(const std::string& value) {
  long n = 0;
  if (!parse_number(value, 1, 1024, n))
    throw UsageError("--jobs is a number of threads (1 to 1024), not '" + value + "'");
  return int(n);
}

// Each row needs a branch in parse_site_arguments, which throws unhandled_option for a name it
// does not match.
constexpr OptionRow kSiteOptions[] = {
    {"--out", "SITE", "the site's directory (needed): new, empty, or a site built before"},
    {"--thumb", "WxH", "the thumbnails' size (default 200x150; 8 to 4000 each)"},
    {"--clean", "", "forget the cache and draw every formula again"},
    kJobsOption,
    {"--no-wait", "", "when another build holds the site directory, stop at once (exit code 1)"},
    kParsOption,
    {"--view-budget", "S",
     "seconds of one core a view's thumbnail may take (default 2; 0.001 to 3600)"},
    {"--large", "", "also draw every view at 800x600, linked from the entry page"},
};

const CommandDescription kSiteCommand{
    "site", "--out SITE [options] FILE|DIRECTORY...",
    "build a static site of the formulas: a searchable page of thumbnails and a page per entry",
    kSiteOptions};

site::SiteOptions parse_site_arguments(const std::vector<std::string>& args) {
  CommandWords words = split_command_words(kSiteCommand, args);
  site::SiteOptions o;
  o.inputs = std::move(words.operands);
  bool have_out = false;
  for (const auto& [option, value] : words.options) {
    if (option->name == "--out") {
      if (value.empty()) throw UsageError("site: --out needs a directory");
      o.out = value;
      have_out = true;
    } else if (option->name == "--thumb") {
      o.sizes = parse_thumb_size("site: --thumb", value);
    } else if (option->name == "--jobs") {
      o.threads = parse_jobs(value);
    } else if (option->name == "--clean") {
      o.clean = true;
    } else if (option->name == "--no-wait") {
      o.wait = false;
    } else if (option->name == "--large") {
      o.large = true;
    } else if (option->name == "--pars") {
      if (value.empty()) throw UsageError("site: --pars needs a directory");
      o.pars.push_back(value);
    } else if (option->name == "--view-budget") {
      o.view_budget = parse_view_budget("site: --view-budget", value);
    } else {
      throw unhandled_option(kSiteCommand, *option);
    }
  }
  // Tested once all words are read, so the order of the options does not matter. With no arguments
  // at all, the missing input is what gets named.
  if (o.inputs.empty()) throw UsageError("site: no file or directory given");
  if (!have_out) throw UsageError("site: --out SITE is needed");
  return o;
}

std::unique_ptr<site::ThumbnailRenderer> make_thumbnail_renderer() {
  return std::make_unique<site::DrawingRenderer>();
}

int run_site(Platform& platform, site::SiteDirectories& dirs, site::ThumbnailRenderer& renderer,
             const site::SiteOptions& options) {
  Console console(platform);
  site::SiteBuilder builder(platform, dirs, renderer);
  site::SiteReport r;
  try {
    r = builder.build(options, console);
  } catch (const site::SiteBusy& e) {
    // Written as it stands, without the program's name or a line end added, so the exception's
    // text has to be the whole message. The results of write and flush are not looked at, as the
    // exit code already tells of a failure.
    console.write(ConsoleStream::err, e.what());
    console.flush_all();
    return kExitFailed;
  } catch (const site::SiteError& e) {
    console.write(ConsoleStream::err,
                  std::string(kProgram) + ": " + escape_control_bytes(e.what()) + "\n");
    console.flush_all();
    return kExitFailed;
  }
  // One entry drawn without trouble gives "1 entry (1 ok, 0 with errors, 0 blank, 0 the same
  // picture as another); 1 formula drawn, 0 from the cache" after the index path.
  std::string line = escape_control_bytes(r.index) + ": " + std::to_string(r.entries) +
                     (r.entries == 1 ? " entry" : " entries") + " (" + std::to_string(r.ok) +
                     " ok, " + std::to_string(r.errors) + " with errors, " +
                     std::to_string(r.blank) + " blank, " + std::to_string(r.same) +
                     " the same picture as another); " + std::to_string(r.drawn) +
                     (r.drawn == 1 ? " formula" : " formulas") + " drawn, " +
                     std::to_string(r.from_cache) + " from the cache";
  // The counts of views are added only when r.sets is above 0; otherwise the line ends after the
  // formulas.
  if (r.sets > 0)
    line += "; " + std::to_string(r.views) + (r.views == 1 ? " view" : " views") + " (" +
            std::to_string(r.views_with_picture) + " drawn, " + std::to_string(r.views_over) +
            " over the budget), " + std::to_string(r.views_without_formula) +
            " without a formula; " + std::to_string(r.views_drawn) + " drawn now, " +
            std::to_string(r.views_from_cache) + " from the cache";
  line += "\n";
  if (!console.write(ConsoleStream::out, line) || !console.flush_all())
    throw OutputError("standard output");
  // Entries with errors are counted in the line but do not change the exit code.
  return kExitOk;
}

int site_command(Platform& platform, const std::vector<std::string>& args) {
  site::SiteOptions options = parse_site_arguments(args);
  std::unique_ptr<site::SiteDirectories> dirs = site::system_directories();
  std::unique_ptr<site::ThumbnailRenderer> renderer = make_thumbnail_renderer();
  return run_site(platform, *dirs, *renderer, options);
}

}  // namespace tessera::gallery
