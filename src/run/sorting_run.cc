#include "run/sorting_run.h"

#include <memory>
#include <optional>

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_cache.h"
#include "formfiles/form_file_table.h"
#include "formula/entry_lookup.h"
#include "maintenance/alphabetizer.h"
#include "maintenance/reconstruction.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "reports/form_file_summary.h"
#include "reports/run_log.h"
#include "run/command_line.h"
#include "run/run_context.h"

namespace tessera {
namespace {

constexpr std::string_view kWritten = "   Written to: ";
constexpr std::string_view kSkipped = "  SKIPPED See: ";

// One input file as the run holds it.
struct InputFile {
  std::string_view text;  // the argument, lower-cased
  std::string_view base;  // its base name, shown in the progress line
  TextStream* stream;
  FormFileCache* forms;  // the form files as this run holds them
  mutable std::string progress;  // the progress line, rebuilt for each print
};

// "\rAnalyzing %12s. Total entries = %ld; entries added = %ld        ", put
// together here: it is printed twice for every entry filed.
void print_progress(RunContext& ctx, const InputFile& input) {
  std::string& line = input.progress;
  line.assign("\rAnalyzing ");
  if (input.base.size() < 12) line.append(12 - input.base.size(), ' ');
  line.append(input.base);
  line.append(". Total entries = ");
  append_decimal(line, ctx.counters.entries_looked_at);
  line.append("; entries added = ");
  append_decimal(line, ctx.counters.entries_added);
  line.append(8, ' ');
  ctx.diag.progress(line);
}

bool lists_added(LogMode m) { return m == LogMode::all || m == LogMode::added; }
bool lists_skipped(LogMode m) { return m == LogMode::all || m == LogMode::skipped; }

void skipped(RunContext& ctx, const InputFile& input, const entry_record& entry,
             FormFileCache& forms, const std::string& target) {
  forms.release(target);
  if (lists_skipped(ctx.settings.log_mode))
    write_log(ctx, input.text, entry.name.view(), kSkipped, target);
}

void route_entry(RunContext& ctx, const InputFile& input, const entry_record& entry) {
  RunCounters& counters = ctx.counters;
  FormFileCache& forms = *input.forms;
  ++counters.entries_looked_at;
  print_progress(ctx, input);

  std::string target = form_file_for_entry(entry.name.view());
  int found = forms.lookup(target, *input.stream, entry);
  if (found == found_same) return skipped(ctx, input, entry, forms, target);
  if (found == found_different) {
    forms.release(target);
    target = twin_name(target);
    if (forms.lookup(target, *input.stream, entry) == found_same)
      return skipped(ctx, input, entry, forms, target);
    ++counters.duplicates_added;
  }

  if (lists_added(ctx.settings.log_mode))
    write_log(ctx, input.text, entry.name.view(), kWritten, target);
  ++counters.entries_added;
  print_progress(ctx, input);
  // Listed before its first change, so that a run that ends before its
  // sort leaves the file to the next one.
  ctx.pending.record(target);
  std::optional<std::string_view> tag;
  if (needs_source_tag(input.text)) tag = input.text;
  copy_entry(ctx.diag, forms.stream(target), *input.stream, entry.start_pos, tag);
  forms.appended(target);
  record_change(ctx.diag, ctx.form_files, target);
}

// One input argument: typed is the name as given, text its lower-cased form.
void sort_input_file(RunContext& ctx, FormFileCache& forms, const std::string& typed,
                     std::string_view text, bool par_mode) {
  auto stream = TextStream::open(ctx.platform, typed, OpenMode::read);
  if (!stream) ctx.diag.open_failure(typed);
  ++ctx.counters.files_analyzed;
  InputFile input{text, base_name(text), stream.get(), &forms, {}};
  entry_record entry;
  entry.file = stream.get();
  while (find_next_entry(ctx.diag, *stream, entry, nullptr, par_mode))
    route_entry(ctx, input, entry);
  ctx.diag.show_progress();  // the file's final counts, also on a paced terminal
  // Only the open names the file as typed; everything after it sees the
  // lower-cased argument.
  if (!stream->close()) ctx.diag.close_failure(text);
}

// A line end, a return or a Ctrl-Z in a file name would break the tag line
// that names it (or cut the form file at the next sort): such a file is
// passed over with a message that shows those bytes.
bool can_be_a_source_tag(RunContext& ctx, const std::string& typed) {
  if (typed.find_first_of("\n\r\x1a") == std::string::npos) return true;
  std::string shown;
  for (char c : typed) {
    if (c == '\n') shown += "\\x0A";
    else if (c == '\r') shown += "\\x0D";
    else if (c == '\x1a') shown += "\\x1A";
    else shown += c;
  }
  ctx.diag.err(
      "\n%s: a file name with a line end or Ctrl-Z cannot be a source tag; that file is passed "
      "over.\n",
      shown);
  return false;
}

[[noreturn]] void reconstruction_run(RunContext& ctx, const std::string& name) {
  Diagnostics& diag = ctx.diag;
  diag.err("Reconstructing %s.\n", name);
  std::int64_t found = reconstruct_file(ctx, name);
  diag.err("\nDONE! %d entries found.\n%s", found,
           found != 0 ? "See reconstr.frm for results\n" : "\n");
  if (diag.debug_mode) diag.err("Normal termination - end of reconstruction\n");
  diag.end(0);
}

}  // namespace

std::string form_file_for_entry(std::string_view name) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.starts_with("vask")) {
    if (name.size() > 4 && is_digit(name[4])) return std::string("_vk") + name[4] + ".frm";
    return "_vk.frm";
  }
  char c = name.empty() ? '\0' : fold_lower(name[0]);
  if (c >= 'a' && c <= 'z') return std::string("_") + c + ".frm";
  if (is_digit(c)) return "_num.frm";
  return "_chr.frm";
}

std::string twin_name(std::string_view form_file_name) {
  return std::string(form_file_name.substr(0, form_file_name.find('.'))) + "_dup.frm";
}

void sorting_run(RunContext& ctx) {
  Diagnostics& diag = ctx.diag;
  const Settings& settings = ctx.settings;
  FormFileCache forms(ctx, ctx.use_index);
  bool passed_over = false;  // a file that could not be read for its name
  for (std::size_t i = 1; i < ctx.args.size(); ++i) {
    if (is_switch(ctx.args[i])) continue;
    const std::string typed = ctx.args[i];
    std::string& text = ctx.args[i];
    text = to_lower(typed);
    if (settings.reconstruct_requested) reconstruction_run(ctx, text);
    bool par_mode = text.ends_with(".par");
    if (!par_mode && !text.ends_with(".frm")) continue;
    if (base_name(text).starts_with('_')) continue;
    if (!can_be_a_source_tag(ctx, typed)) {
      passed_over = true;
      continue;
    }
    sort_input_file(ctx, forms, typed, text, par_mode);
  }
  // The closing steps rename and rewrite form files; what was filed is on
  // stable storage before they begin.
  forms.close_all();

  if (settings.log_mode != LogMode::none) write_log(ctx, "", "", "", "");
  if (settings.summary_requested) write_summary(ctx);
  const RunCounters& n = ctx.counters;
  diag.out(
      "\n\n\nSummary: (.frm and .par files analyzed = %ld)\n\n"
      "\t Original entries added    %5ld\n"
      "\t Duplicate entries added   %5ld  (same name, different formula)\n"
      "\t Entries skipped           %5ld  (same name and formula)\n\n"
      "\t Total entries looked at   %5ld\n\n",
      n.files_analyzed, n.entries_added - n.duplicates_added, n.duplicates_added,
      n.entries_looked_at - n.entries_added, n.entries_looked_at);
  diag.flush(ConsoleStream::out);
  alphabetize_form_files(ctx);
  ctx.pending.remove_list();
  report_elapsed_time(ctx, static_cast<double>(ctx.platform.now_seconds() - ctx.start_time));
  if (settings.log_mode != LogMode::none)
    diag.err(" (See tessera.log for processing details)\n");
  if (settings.summary_requested) diag.err(" (See tessera.sum for summary of tessera files)\n");
  if (diag.debug_mode) diag.err("Normal termination - end of main()\n");
  diag.end(passed_over ? 1 : 0);
}

void report_elapsed_time(RunContext& ctx, double elapsed) {
  Diagnostics& diag = ctx.diag;
  diag.err("\nDONE!  This run of Tessera took ");
  int hours = 0, minutes = 0;
  while (elapsed >= 3600) {
    elapsed -= 3600;
    ++hours;
  }
  if (hours != 0) diag.err("%d Hour%s", hours, hours == 1 ? " " : "s ");
  while (elapsed >= 60) {
    elapsed -= 60;
    ++minutes;
  }
  if (hours != 0 || minutes != 0) diag.err("%d minute%s", minutes, minutes == 1 ? " " : "s ");
  diag.err("%.0f second%s", elapsed, elapsed == 1 ? " " : "s ");
  diag.err(hours == 0 && minutes == 0 && elapsed == 0 ? "KAZOOOOOM!!\n" : "\n");
}

}  // namespace tessera
