/*
 * Turns the words after `same` into SameOptions, then reads, draws and compares the inputs and
 * prints the groups as one report. The path runs from read_inputs through run_survey to
 * group_same_pictures, whose groups are indices into survey.entries. One Sink takes the messages
 * of the reading and drawing steps and counts the unreadable files, and that count picks the exit
 * code. Problems go to standard error as they turn up, while the report goes to standard output at
 * the end.
 */
#include "gallery/same_command.h"

#include "gallery/command.h"
#include "gallery/site_command.h"
#include "platform/console.h"
#include "platform/control_bytes.h"
#include "site/inputs.h"
#include "site/parameter_files.h"
#include "site/progress_meter.h"
#include "site/same_groups.h"
#include "site/views.h"

namespace tessera::gallery {
namespace {

// Only unreadable() raises the count that run_same turns into its exit code; something broken is
// named but leaves the code alone.
class Sink : public site::SurveySink, public site::ViewSink {
 public:
  explicit Sink(Console& console) : console_(console), meter_(console, "same") {}
  void unreadable(const std::string& path, const std::string& why) override {
    ++unreadable_;
    say(escape_control_bytes(path) + ": " + why);
  }
  void broken(const std::string& where, const std::string& what) override {
    say(escape_control_bytes(where) + ": " + escape_control_bytes(what));
  }
  void drawn(const site::DrawnKey&) override {}
  void drawn(const site::DrawnView&) override {}
  void progress(long done, long total) override { meter_.update(done, total); }
  void finish() { meter_.finish(); }
  long unreadable_count() const { return unreadable_; }

 private:
  // Flushes each message at once, and a failed write or flush ends the command through
  // OutputError.
  void say(const std::string& text) {
    if (!console_.write(ConsoleStream::err, std::string(kProgram) + ": " + text + "\n") ||
        !console_.flush(ConsoleStream::err))
      throw OutputError("standard error");
  }
  Console& console_;
  site::ProgressMeter meter_;
  long unreadable_ = 0;
};

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s;
}

}  // namespace

constexpr OptionRow kSameOptions[] = {
    {"--thumb", "WxH", "the size of the pictures compared first (default 200x150)"},
    kJobsOption,
    kParsOption,
};

const CommandDescription kSameCommand{
    "same", "[--thumb WxH] [--jobs N] [--pars DIR] FILE|DIRECTORY...",
    "list the groups of entries that draw the same picture although their texts differ",
    kSameOptions};

SameOptions parse_same_arguments(const std::vector<std::string>& args) {
  CommandWords words = split_command_words(kSameCommand, args);
  SameOptions o;
  o.inputs = std::move(words.operands);
  for (const auto& [option, value] : words.options) {
    // The first --pars branch takes a value that is not empty, so the second is reached only by an
    // empty one. A repeated --thumb or --jobs replaces the earlier value, while --pars adds up.
    if (option->name == "--thumb")
      o.sizes = parse_thumb_size("same: --thumb", value);
    else if (option->name == "--jobs")
      o.threads = parse_jobs(value);
    else if (option->name == "--pars" && !value.empty())
      o.pars.push_back(value);
    else if (option->name == "--pars")
      throw UsageError("same: --pars needs a directory");
    else
      throw unhandled_option(kSameCommand, *option);
  }
  if (o.inputs.empty()) throw UsageError("same: no file or directory given");
  return o;
}

int run_same(Platform& platform, site::ThumbnailRenderer& renderer, const SameOptions& options) {
  Console console(platform);
  Sink sink(console);
  ReadingHolds holds(platform, console);
  std::vector<site::ReadInput> inputs = site::read_inputs(
      platform, options.inputs, holds,
      [&](const std::string& path, const std::string& why) { sink.unreadable(path, why); });
  site::SurveyOptions so;
  so.sizes = options.sizes;
  so.threads = options.threads;
  so.encode = false;
  // The inputs are moved into the survey, so the report below takes its paths from survey.inputs;
  // options.inputs still holds the words given.
  site::Survey survey = site::run_survey(std::move(inputs), renderer, {}, sink, so);
  sink.finish();
  // The result is dropped: this pass runs for the messages it gives to the sink. An unreadable
  // parameter file raises the same count as an unreadable input and so gives exit code 1 too.
  site::read_views(
      platform,
      site::collect_parameter_files(
          platform, options.inputs, options.pars,
          [&](const std::string& path, const std::string& why) { sink.unreadable(path, why); }),
      nullptr, options.sizes, sink);
  std::vector<site::Group> groups = site::group_same_pictures(survey.entries);

  std::string out;
  std::size_t members = 0;
  for (const site::Group& g : groups) {
    for (std::uint32_t i : g) {
      const site::SiteEntry& e = survey.entries[i];
      out += escape_control_bytes(survey.inputs[e.file].path) + ":" + std::to_string(e.line) +
             ": " + escape_control_bytes(e.name) + " (" +
             (e.sources.empty() ? std::string("no source")
                                : "source: " + escape_control_bytes(joined(e.sources))) +
             ")\n";
    }
    out += "\n";
    members += g.size();
  }
  // One group of two among seven entries reads "1 group of the same picture with other text: 2 of
  // 7 formula entries". The line is printed even when there is no group, starting with "0 groups".
  out += std::to_string(groups.size()) + (groups.size() == 1 ? " group" : " groups") +
         " of the same picture with other text: " + std::to_string(members) + " of " +
         std::to_string(survey.entries.size()) +
         (survey.entries.size() == 1 ? " formula entry\n" : " formula entries\n");
  if (!console.write(ConsoleStream::out, out) || !console.flush_all())
    throw OutputError("standard output");
  return sink.unreadable_count() > 0 ? kExitFailed : kExitOk;
}

int same_command(Platform& platform, const std::vector<std::string>& args) {
  SameOptions options = parse_same_arguments(args);
  std::unique_ptr<site::ThumbnailRenderer> renderer = make_thumbnail_renderer();
  return run_same(platform, *renderer, options);
}

}  // namespace tessera::gallery
