#include "maintenance/alphabetizer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_table.h"
#include "platform/paths.h"
#include "run/run_context.h"
#include "run/sorting_run.h"

namespace tessera {
namespace {

constexpr const char* kTemp = "orderfrm.tmp";
constexpr std::string_view kNovemberText = "Go Dorizuzo. Beat Ohio State";
constexpr int kOrdinaryMark = 254;

// The progress mark of the k-th listed name.
int progress_mark(const CalendarTime& date, std::size_t k) {
  if (date.month == 11 && date.day < 23)
    return k < kNovemberText.size() ? static_cast<unsigned char>(kNovemberText[k]) : '!';
  return kOrdinaryMark;
}

// Creates orderfrm.tmp empty (an existing one is emptied).
void create_empty_temp(RunContext& ctx) {
  auto stream = TextStream::open(ctx.platform, kTemp, OpenMode::write);
  if (!stream) ctx.diag.open_failure(kTemp);
  if (!stream->close()) ctx.diag.close_failure(kTemp);
}

void delete_temp(RunContext& ctx) {
  if (!ctx.platform.remove(kTemp)) ctx.diag.system_call_failure(true);
}

// Scans orderfrm.tmp from where it stands; calls take(record) for each entry.
template <class Take>
void scan_entries(RunContext& ctx, TextStream& stream, Take take) {
  entry_record record;
  record.file = &stream;
  while (find_next_entry(ctx.diag, stream, record, nullptr, false)) take(record);
}

// Puts one form file F in order through orderfrm.tmp. The file's complete
// contents are on disk under F or under orderfrm.tmp at every step.
void sort_form_file(RunContext& ctx, const std::string& f, std::vector<sort_record>& table) {
  Diagnostics& diag = ctx.diag;
  delete_temp(ctx);  // orderfrm.tmp exists here: empty or the last file's old contents
  if (!ctx.platform.rename(f, kTemp))
    diag.report_failure("\nCould not create orderfrm.tmp\n", true);
  auto temp = TextStream::open(ctx.platform, kTemp, OpenMode::read);
  if (!temp) diag.open_failure(kTemp);

  std::int64_t n = 0;
  scan_entries(ctx, *temp, [&](const entry_record&) { ++n; });
  if (n >= kSortLimit) {
    diag.err("\n%s has too many entries to sort. Sort of that file not done.\n", f);
    if (!temp->close()) diag.close_failure(kTemp);
    temp.reset();
    if (!ctx.platform.rename(kTemp, f))
      diag.report_failure(format_text("\nError renaming file \"orderfrm.tmp\" to %s\n", f),
                          false, Site(),
                          "Program exited - rename the file using DOS rename command.\n");
    create_empty_temp(ctx);
    return;
  }

  if (!temp->rewind()) diag.read_write_failure();
  table.clear();
  scan_entries(ctx, *temp, [&](const entry_record& r) {
    if (static_cast<std::int64_t>(table.size()) < n) table.push_back({r.name, r.start_pos});
  });
  // Every entry has its own position, so the order is strict; a record is
  // never put before itself.
  std::sort(table.begin(), table.end(), [](const sort_record& a, const sort_record& b) {
    return a.start_pos != b.start_pos && compare_sort_records(a, b) < 0;
  });

  auto out = TextStream::open(ctx.platform, f, OpenMode::write);
  if (!out) diag.open_failure(f);
  diag.file(*out, "\n");
  for (const sort_record& r : table) copy_entry(diag, *out, *temp, r.start_pos, std::nullopt);
  if (!temp->close()) diag.close_failure(kTemp);
  if (!out->close())
    diag.report_failure(
        format_text("\nCould not close %s\n", f), true, Site(),
        format_text("The formulas in %s have been saved in orderfrm.tmp.\n"
                    "The file %s is incomplete; delete it, and rename\n"
                    "orderfrm.tmp to %s\n",
                    f, f, f));
}

// The entries of a file, each as its text from its start through its closing
// brace, in a sorted list; nullopt when the file does not exist.
std::optional<std::vector<std::string>> entry_texts(RunContext& ctx, const std::string& name,
                                                    std::vector<std::string>* targets) {
  auto stream = TextStream::open(ctx.platform, name, OpenMode::read);
  if (!stream) {
    if (ctx.platform.last_error() == ENOENT) return std::nullopt;
    ctx.diag.open_failure(name);
  }
  std::vector<std::string> texts;
  entry_record record;
  record.file = stream.get();
  while (find_next_entry(ctx.diag, *stream, record, nullptr, false)) {
    const std::int64_t end = stream->tell();
    if (targets) targets->push_back(form_file_for_entry(record.name.view()));
    if (!stream->seek(record.start_pos)) ctx.diag.read_write_failure();
    std::string text;
    while (stream->tell() < end) {
      int c = stream->get();
      if (c == kEof) ctx.diag.read_write_failure();
      text.push_back(static_cast<char>(c));
    }
    texts.push_back(std::move(text));
  }
  if (!stream->close()) ctx.diag.close_failure(name);
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace

void recover_interrupted_sort(RunContext& ctx) {
  Diagnostics& diag = ctx.diag;
  std::vector<std::string> targets;
  auto saved = entry_texts(ctx, kTemp, &targets);
  // Absent, or holding no entry: nothing of the collection is in it.
  if (!saved || saved->empty()) return;

  // Every entry of a form file but _extra.frm selects that file or its twin.
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  std::vector<std::string> candidates;
  if (targets.size() == 1) candidates = {targets[0], twin_name(targets[0])};
  candidates.push_back("_extra.frm");

  // The form file whose sort was interrupted is missing, or holds some of
  // the saved entries and nothing else (the part of its rewrite that was
  // done). A file that holds entries of its own is never replaced.
  std::string chosen;
  int holding = 0;  // candidates that hold saved entries and nothing else
  std::string first_free;
  for (const std::string& c : candidates) {
    auto texts = entry_texts(ctx, c, nullptr);
    const bool only_saved =
        texts && std::includes(saved->begin(), saved->end(), texts->begin(), texts->end());
    if (texts && !texts->empty() && only_saved) {
      ++holding;
      chosen = c;
    } else if ((!texts || texts->empty()) && first_free.empty()) {
      first_free = c;
    }
  }
  if (holding == 0) chosen = first_free;
  if (holding > 1 || chosen.empty())
    diag.report_failure(
        "\norderfrm.tmp holds the formulas of a form file whose sort was interrupted.\n"
        "Rename orderfrm.tmp to that form file's name (if that file holds anything,\n"
        "give orderfrm.tmp a name ending in .frm instead and run TESSERA on it), then\n"
        "run TESSERA again.\n",
        false);

  diag.err("\norderfrm.tmp held the formulas of %s from an interrupted sort; restoring %s.\n",
           chosen, chosen);
  if (!ctx.platform.remove(chosen) && ctx.platform.last_error() != ENOENT)
    diag.system_call_failure(true);
  if (!ctx.platform.rename(kTemp, chosen))
    diag.report_failure(format_text("\nError renaming file \"orderfrm.tmp\" to %s\n", chosen),
                        false, Site(),
                        "Program exited - rename the file using DOS rename command.\n");
}

int compare_sort_records(const sort_record& a, const sort_record& b) {
  auto code = [](char c) { return static_cast<int>(static_cast<unsigned char>(c)); };
  std::string_view x = a.name.view(), y = b.name.view();
  std::size_t common = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < common; ++i)
    if (x[i] != y[i]) return code(x[i]) - code(y[i]);
  // A name that is a prefix of the other goes first: its end counts as code
  // 0 against the other's next character (a NUL there still sorts after the
  // end, since a NUL is an ordinary character of a name).
  if (x.size() < y.size()) return -std::max(1, code(y[common]));
  if (x.size() > y.size()) return std::max(1, code(x[common]));
  return a.start_pos > b.start_pos ? 1 : -1;
}

void alphabetize_form_files(RunContext& ctx) {
  Diagnostics& diag = ctx.diag;
  const CalendarTime date = ctx.platform.local_now();
  diag.err("\n\nPutting _*.frm files in alphabetical order\n");
  create_empty_temp(ctx);

  std::vector<std::string> names;
  std::vector<sort_record> table;
  try {
    // A directory that cannot be searched lists nothing, as a search that
    // finds no first match.
    if (!ctx.platform.list_files("_", ".frm", names)) names.clear();
    table.reserve(kSortLimit);  // the one key table, reused for every file
  } catch (const std::bad_alloc&) {
    diag.report_failure(
        "\nCould not allocate memory: " + ctx.platform.error_text(ENOMEM) + "\n", false);
  }

  const bool fold = ctx.platform.names_ignore_case();
  for (std::size_t k = 0; k < names.size(); ++k) {
    diag.err("%s", ctx.console.screen_character(progress_mark(date, k)));
    // Form files are created under their lower-case table names. Where names
    // keep their letter case, a listed name in any other case is somebody
    // else's file, so the table test takes the name as listed (a name it
    // accepts is its own lower-case form); where the file system ignores
    // case, _A.FRM is _a.frm and is sorted under that name.
    const std::string name = fold ? to_lower(names[k]) : names[k];
    if (is_form_file(name) &&
        (form_file_has_been_changed(diag, ctx.form_files, name) ||
         ctx.settings.alphabetize_all))
      sort_form_file(ctx, name, table);
    std::string().swap(names[k]);  // released after its turn
  }

  delete_temp(ctx);
}

}  // namespace tessera
