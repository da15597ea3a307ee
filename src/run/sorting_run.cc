#include "run/sorting_run.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_cache.h"
#include "formfiles/form_file_rescans.h"
#include "formfiles/form_file_routing.h"
#include "formfiles/form_file_table.h"
#include "formula/entry_lookup.h"
#include "maintenance/alphabetizer.h"
#include "maintenance/reconstruction.h"
#include "platform/format.h"
#include "platform/lookahead.h"
#include "platform/paths.h"
#include "reports/form_file_summary.h"
#include "reports/run_log.h"
#include "run/command_line.h"
#include "run/input_preparation.h"
#include "run/run_context.h"

namespace tessera {
namespace {

constexpr std::string_view kWritten = "   Written to: ";
constexpr std::string_view kSkipped = "  SKIPPED See: ";

// Input files read ahead: at most this many, and this much memory, ahead of
// the one being filed.
constexpr std::size_t kInputsAhead = 16;
constexpr std::size_t kBytesAhead = 32u << 20;

// A count as the progress line shows it, in decimal. It goes up by one at
// a time, so its digits are mostly counted on in place.
class ShownCount {
 public:
  std::string_view digits(std::int32_t value) {
    if (value != value_) {
      if (value_ >= 0 && value == value_ + 1) {
        step();
      } else {
        auto [end, ec] = std::to_chars(digits_, digits_ + sizeof digits_, value);
        size_ = static_cast<std::size_t>(end - digits_);
      }
      value_ = value;
    }
    return std::string_view(digits_, size_);
  }

 private:
  void step() {
    std::size_t i = size_;
    while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
    if (i > 0) {
      ++digits_[i - 1];
      return;
    }
    std::memmove(digits_ + 1, digits_, size_++);  // 99 becomes 100
    digits_[0] = '1';
  }
  std::int32_t value_ = -1;
  char digits_[16] = {};
  std::size_t size_ = 0;
};

// One input file as the run holds it.
struct InputFile {
  std::string_view text;  // the argument, lower-cased
  std::string_view base;  // its base name, shown in the progress line
  // The progress line: "\rAnalyzing %12s. Total entries = " stays in front,
  // the rest is put anew for each print.
  mutable std::string progress;
  std::size_t head = 0;
  mutable ShownCount looked_at, added;

  InputFile(std::string_view t) : text(t), base(base_name(t)) {
    progress.assign("\rAnalyzing ");
    if (base.size() < 12) progress.append(12 - base.size(), ' ');
    progress.append(base);
    progress.append(". Total entries = ");
    head = progress.size();
  }
};

// "\rAnalyzing %12s. Total entries = %ld; entries added = %ld        ", put
// together here: it is printed twice for every entry filed.
void print_progress(RunContext& ctx, const InputFile& input) {
  constexpr std::string_view kAdded = "; entries added = ";
  constexpr std::string_view kTail = "        ";
  const std::string_view looked = input.looked_at.digits(ctx.totals.entries_looked_at);
  const std::string_view added = input.added.digits(ctx.totals.entries_added);
  std::string& line = input.progress;
  line.resize(input.head + looked.size() + kAdded.size() + added.size() + kTail.size());
  char* at = line.data() + input.head;
  for (std::string_view part : {looked, kAdded, added, kTail}) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  ctx.diag.progress(line);
}

bool lists_added(LogMode m) { return m == LogMode::all || m == LogMode::added; }
bool lists_skipped(LogMode m) { return m == LogMode::all || m == LogMode::skipped; }

// --- The straightforward design (tessera_reference) -----------------------

void skipped(RunContext& ctx, const InputFile& input, const entry_record& entry,
             RescanningFormFiles& forms, const std::string& target) {
  forms.release(target);
  if (lists_skipped(ctx.settings.log_mode))
    ctx.log.write(ctx.settings.log_mode, input.text, entry.name.view(), kSkipped, target);
}

void route_entry(RunContext& ctx, const InputFile& input, TextStream& stream,
                 RescanningFormFiles& forms, const entry_record& entry) {
  RunTotals& counters = ctx.totals;
  ++counters.entries_looked_at;
  print_progress(ctx, input);

  std::string target = form_file_for_entry(entry.name.view());
  const lookup_result found = forms.lookup(target, stream, entry);
  if (found == lookup_result::found_same) return skipped(ctx, input, entry, forms, target);
  if (found == lookup_result::found_different) {
    forms.release(target);
    target = twin_name(target);
    if (forms.lookup(target, stream, entry) == lookup_result::found_same)
      return skipped(ctx, input, entry, forms, target);
    ++counters.duplicates_added;
  }

  if (lists_added(ctx.settings.log_mode))
    ctx.log.write(ctx.settings.log_mode, input.text, entry.name.view(), kWritten, target);
  ++counters.entries_added;
  print_progress(ctx, input);
  // Listed before its first change, so that a run that ends before its
  // sort leaves the file to the next one.
  ctx.pending.record(target);
  std::optional<std::string_view> tag;
  if (takes_source_tag(input.text)) tag = input.text;
  copy_entry(ctx.diag, forms.stream(target), stream, entry.start_pos, tag);
  forms.appended(target);
  record_change(ctx.diag, ctx.form_files, target);
}

// One input argument: typed is the name as given, text its lower-cased form.
void sort_input_file(RunContext& ctx, RescanningFormFiles& forms, const std::string& typed,
                     std::string_view text, bool par_mode) {
  auto stream = TextStream::open(ctx.platform, typed, OpenMode::read);
  if (!stream) ctx.diag.open_failure(typed);
  ++ctx.totals.files_analyzed;
  InputFile input(text);
  entry_record entry;
  while (find_next_entry(ctx.diag, *stream, entry, nullptr, par_mode))
    route_entry(ctx, input, *stream, forms, entry);
  ctx.diag.show_progress();  // the file's final counts, also on a paced terminal
  // Only the open names the file as typed; everything after it sees the
  // lower-cased argument.
  if (!stream->close()) ctx.diag.close_failure(text);
}

// --- Indexed --------------------------------------------------------------

// One entry, ready, filed as route_entry files it.
void file_entry(RunContext& ctx, const InputFile& input, FormFileCache& forms,
                const ReadyEntry& entry, std::size_t form) {
  RunTotals& counters = ctx.totals;
  ++counters.entries_looked_at;
  print_progress(ctx, input);

  lookup_result found = forms.lookup(form, entry);
  if (found == lookup_result::found_different) {
    form += kMainFormFiles;  // the twin
    found = forms.lookup(form, entry);
    if (found != lookup_result::found_same) ++counters.duplicates_added;
  }
  const std::string_view target = form_file_names()[form];
  if (found == lookup_result::found_same) {
    if (lists_skipped(ctx.settings.log_mode))
      ctx.log.write(ctx.settings.log_mode, input.text, entry.name.view(), kSkipped, target);
    return;
  }
  if (lists_added(ctx.settings.log_mode))
    ctx.log.write(ctx.settings.log_mode, input.text, entry.name.view(), kWritten, target);
  ++counters.entries_added;
  print_progress(ctx, input);
  forms.append(form, entry);
  record_change(ctx.form_files, form);
}

// An input argument that is read: what its turn needs, and what a worker
// needs to read it ahead.
struct Input {
  std::string typed;
  std::string text;  // lower-cased
  bool par_mode = false;
  std::optional<std::string_view> tag;  // into text
};

// One input file in its turn, read ahead or now.
void file_input(RunContext& ctx, FormFileCache& forms, const Input& in, PreparedInput* ahead) {
  std::unique_ptr<TextStream> stream;
  InputFile input(in.text);
  // Read ahead, and still the size it had then. (An input that is another
  // name for a form file this run has added to since is read again now.)
  if (ahead && ahead->ready && ahead->stream->system_size() == ahead->stream->known_size()) {
    stream = std::move(ahead->stream);
    ++ctx.totals.files_analyzed;
    const std::vector<PreparedEntry>& entries = ahead->entries;
    // The texts go on living in the indexes that keep them.
    const std::string* lent = forms.lend_texts(std::move(ahead->texts));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Memory is slow next to the rest of an entry's work: where the
      // lookups of the next entries look is fetched meanwhile.
      if (i + 6 < entries.size())
        forms.prefetch(entries[i + 6].form, entries[i + 6].name_hash, false);
      if (i + 3 < entries.size())
        forms.prefetch(entries[i + 3].form, entries[i + 3].name_hash, true);
      file_entry(ctx, input, forms, ahead->ready_entry(entries[i], lent), entries[i].form);
    }
  } else {
    if (ahead) ahead->stream.reset();
    stream = TextStream::open(ctx.platform, in.typed, OpenMode::read);
    if (!stream) ctx.diag.open_failure(in.typed);
    ++ctx.totals.files_analyzed;
    InputPreparer preparer(ctx.diag, *stream, in.par_mode, in.tag, forms.hash());
    PreparedEntry e;
    while (preparer.next(e, false)) file_entry(ctx, input, forms, preparer.ready(e), e.form);
  }
  ctx.diag.show_progress();  // the file's final counts, also on a paced terminal
  // Everything filed from this file is handed on before the next is filed.
  forms.end_batch();
  if (!stream->close()) ctx.diag.close_failure(in.text);
}

// A line end, a return or a Ctrl-Z in a file name would break the tag line
// that names it (or cut the form file at the next sort).
bool holds_untaggable_bytes(const std::string& typed) {
  return typed.find_first_of("\n\r\x1a") != std::string::npos;
}

// Such a file is passed over with a message that shows those bytes.
bool can_be_a_source_tag(RunContext& ctx, const std::string& typed) {
  if (!holds_untaggable_bytes(typed)) return true;
  std::string shown;
  for (char c : typed) {
    if (c == '\n')
      shown += "\\x0A";
    else if (c == '\r')
      shown += "\\x0D";
    else if (c == '\x1a')
      shown += "\\x1A";
    else
      shown += c;
  }
  ctx.diag.err(
      "\n%s: a file name with a line end or Ctrl-Z cannot be a source tag; that file is passed "
      "over.\n",
      shown);
  return false;
}

// Whether an argument's file is read: a .frm or .par name whose base name
// does not begin with "_".
bool is_input_name(std::string_view text) {
  if (!text.ends_with(".par") && !text.ends_with(".frm")) return false;
  return !base_name(text).starts_with('_');
}

int reconstruction_run(RunContext& ctx, const std::string& name) {
  Diagnostics& diag = ctx.diag;
  diag.err("Reconstructing %s.\n", name);
  std::int64_t found = reconstruct_file(ctx.platform, ctx.diag, name);
  diag.err("\nDONE! %d entries found.\n%s", found,
           found != 0 ? "See reconstr.frm for results\n" : "\n");
  if (diag.debug_mode) diag.err("Normal termination - end of reconstruction\n");
  return 0;
}

// The arguments whose files the run reads, in command-line order.
std::vector<Input> input_files(const RunContext& ctx) {
  std::vector<Input> inputs;
  for (std::size_t i = 1; i < ctx.args.size(); ++i) {
    const std::string& typed = ctx.args[i];
    if (is_switch(typed)) continue;
    Input in;
    in.text = to_lower(typed);
    if (!is_input_name(in.text) || holds_untaggable_bytes(typed)) continue;
    in.typed = typed;
    in.par_mode = in.text.ends_with(".par");
    inputs.push_back(std::move(in));
  }
  for (Input& in : inputs)
    if (takes_source_tag(in.text)) in.tag = in.text;
  return inputs;
}

// The filing of the indexed run: the input files in command-line order,
// those that come next read ahead by the workers.
bool file_indexed(RunContext& ctx, FormFileCache& forms) {
  const std::vector<Input> inputs = input_files(ctx);
  std::vector<PreparedInput> prepared(inputs.size());
  const FormFileCache::TextHash hash = forms.hash();
  std::optional<Lookahead> ahead;
  if (ctx.workers > 0) forms.start_indexing_ahead(ctx.workers);
  if (ctx.workers > 0 && !inputs.empty())
    ahead.emplace(inputs.size(), ctx.workers, kInputsAhead, kBytesAhead, [&](std::size_t k) {
      const Input& in = inputs[k];
      prepare_input(ctx.platform, in.typed, in.par_mode, in.tag, hash, prepared[k]);
      // The form files it goes to (and their twins, for the entries whose
      // name is there already) are read and indexed meanwhile.
      std::array<bool, kMainFormFiles> asked{};
      for (const PreparedEntry& e : prepared[k].entries) {
        if (asked[e.form]) continue;
        asked[e.form] = true;
        forms.index_ahead(e.form);
        forms.index_ahead(e.form + kMainFormFiles);
      }
      return prepared[k].bytes();
    });
  bool passed_over = false;
  std::size_t k = 0;
  for (std::size_t i = 1; i < ctx.args.size(); ++i) {
    if (is_switch(ctx.args[i])) continue;
    const std::string typed = ctx.args[i];
    std::string& text = ctx.args[i];
    text = to_lower(typed);
    if (!is_input_name(text)) continue;
    if (!can_be_a_source_tag(ctx, typed)) {
      passed_over = true;
      continue;
    }
    const bool worked = ahead && ahead->take(k);
    file_input(ctx, forms, inputs[k], worked ? &prepared[k] : nullptr);
    {
      // Released whole (assigning an empty one would keep its strings' room).
      PreparedInput done = std::move(prepared[k]);
    }
    if (ahead) ahead->release(k);
    ++k;
  }
  return passed_over;
}

bool file_straightforward(RunContext& ctx, RescanningFormFiles& forms) {
  bool passed_over = false;
  for (std::size_t i = 1; i < ctx.args.size(); ++i) {
    if (is_switch(ctx.args[i])) continue;
    const std::string typed = ctx.args[i];
    std::string& text = ctx.args[i];
    text = to_lower(typed);
    bool par_mode = text.ends_with(".par");
    if (!is_input_name(text)) continue;
    if (!can_be_a_source_tag(ctx, typed)) {
      passed_over = true;
      continue;
    }
    sort_input_file(ctx, forms, typed, text, par_mode);
  }
  return passed_over;
}

}  // namespace

int sorting_run(RunContext& ctx) {
  Diagnostics& diag = ctx.diag;
  const Settings& settings = ctx.settings;
  if (settings.reconstruct_requested) {
    // The first file name goes to the reconstruction, which ends the run.
    for (std::size_t i = 1; i < ctx.args.size(); ++i) {
      if (is_switch(ctx.args[i])) continue;
      ctx.args[i] = to_lower(ctx.args[i]);
      return reconstruction_run(ctx, ctx.args[i]);
    }
  }
  bool passed_over = false;  // a file that could not be read for its name
  if (ctx.use_index) {
    FormFileCache forms(ctx.platform, ctx.diag, ctx.pending);
    forms.hand_on_with_batches(ctx.log.stream);
    passed_over = file_indexed(ctx, forms);
    // The closing steps rename and rewrite form files; what was filed is on
    // stable storage before they begin.
    forms.close_all(ctx.workers > 0 ? &ctx.filed_indexes : nullptr);
  } else {
    RescanningFormFiles forms(ctx.platform, ctx.diag);
    passed_over = file_straightforward(ctx, forms);
    forms.close_all();
  }

  if (settings.log_mode != LogMode::none) ctx.log.write(ctx.settings.log_mode, "", "", "", "");
  if (settings.summary_requested) write_summary(ctx.platform, diag, ctx.form_files, ctx.totals);
  const RunTotals& n = ctx.totals;
  diag.out(
      "\n\n\nSummary: (.frm and .par files analyzed = %ld)\n\n"
      "\t Original entries added    %5ld\n"
      "\t Duplicate entries added   %5ld  (same name, different formula)\n"
      "\t Entries skipped           %5ld  (same name and formula)\n\n"
      "\t Total entries looked at   %5ld\n\n",
      n.files_analyzed, n.originals_added(), n.duplicates_added, n.entries_skipped(),
      n.entries_looked_at);
  diag.flush(ConsoleStream::out);
  alphabetize_form_files(sort_request(ctx));
  ctx.pending.remove_list();
  report_elapsed_time(ctx, static_cast<double>(ctx.platform.now_seconds() - ctx.start_time));
  if (settings.log_mode != LogMode::none) diag.err(" (See tessera.log for processing details)\n");
  if (settings.summary_requested) diag.err(" (See tessera.sum for summary of tessera files)\n");
  if (diag.debug_mode) diag.err("Normal termination - end of main()\n");
  return passed_over ? 1 : 0;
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
