#include "maintenance/sort_recovery.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "formfiles/form_file_table.h"
#include "maintenance/sort_journal.h"
#include "run/run_context.h"
#include "run/sorting_run.h"

namespace tessera {
namespace {

constexpr const char* kTemp = "orderfrm.tmp";

// The entries of a file, each as its text from its start through its closing
// brace, in a sorted list; nullopt when the file does not exist. With
// `targets`, the form file each entry is filed into is listed there.
std::optional<std::vector<std::string>> entry_texts(RunContext& ctx, const std::string& name,
                                                    std::vector<std::string>* targets) {
  auto stream = TextStream::open(ctx.platform, name, OpenMode::read);
  if (!stream) {
    if (ctx.platform.last_error() == ENOENT) return std::nullopt;
    ctx.diag.open_failure(name);
  }
  std::vector<std::string> texts;
  entry_record record;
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

bool holds_all(const std::vector<std::string>& big, const std::vector<std::string>& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

void note_restoring(RunContext& ctx, const std::string& name) {
  ctx.diag.err("\norderfrm.tmp held the formulas of %s from an interrupted sort; restoring %s.\n",
               name, name);
}

// orderfrm.tmp goes back under the form file's name, in place of what
// stands there (a part of its rewrite, every entry of which orderfrm.tmp
// holds).
void restore(RunContext& ctx, const std::string& name) {
  note_restoring(ctx, name);
  if (!ctx.platform.remove(name) && ctx.platform.last_error() != ENOENT)
    ctx.diag.system_call_failure(true);
  if (!ctx.platform.rename(kTemp, name))
    ctx.diag.report_failure(format_text("\nError renaming file \"orderfrm.tmp\" to %s\n", name),
                            false, Site(),
                            "Program exited - rename the file using DOS rename command.\n");
  if (!ctx.platform.sync_directory()) ctx.diag.directory_sync_failure();
}

[[noreturn]] void refuse_to_guess(RunContext& ctx) {
  ctx.diag.report_failure(
      "\norderfrm.tmp holds the formulas of a form file whose sort was interrupted.\n"
      "Rename orderfrm.tmp to that form file's name (if that file holds anything,\n"
      "give orderfrm.tmp a name ending in .frm instead and run TESSERA on it), then\n"
      "run TESSERA again.\n",
      false);
}

// The journal names the form file whose contents orderfrm.tmp holds.
void recover_named(RunContext& ctx, const std::string& name,
                   const std::vector<std::string>& saved) {
  auto texts = entry_texts(ctx, name, nullptr);
  if (texts && holds_all(*texts, saved)) {
    // The sort had written the file anew: orderfrm.tmp is only a copy.
    if (!ctx.platform.remove(kTemp)) ctx.diag.system_call_failure(true);
  } else if (!texts || holds_all(saved, *texts)) {
    restore(ctx, name);
  } else {
    // Somebody else wrote formulas to that name after the sort moved the
    // file away: both are kept for the user to join.
    ctx.diag.report_failure(
        format_text("\norderfrm.tmp holds the formulas of %s from an interrupted sort, and %s\n"
                    "now holds formulas that orderfrm.tmp does not. Give orderfrm.tmp a name\n"
                    "ending in .frm, run TESSERA on it, then run TESSERA again.\n",
                    name, name),
        false);
  }
}

// No journal: an orderfrm.tmp that an older version left. Every entry of a
// form file but _extra.frm selects that file or its twin; the file whose
// sort was interrupted is missing, or holds some of the saved entries and
// nothing else (the part of its rewrite that was done). A file that holds
// entries of its own is never replaced.
void recover_guessed(RunContext& ctx, const std::vector<std::string>& saved,
                     std::vector<std::string>& targets) {
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  std::vector<std::string> candidates;
  if (targets.size() == 1) candidates = {targets[0], twin_name(targets[0])};
  candidates.push_back("_extra.frm");

  std::vector<std::string> holding, free;
  for (const std::string& c : candidates) {
    auto texts = entry_texts(ctx, c, nullptr);
    if (!texts || texts->empty())
      free.push_back(c);
    else if (holds_all(saved, *texts))
      holding.push_back(c);
  }
  // A part of a rewrite tells whose sort it was; otherwise only a single
  // file that could have been moved away does.
  std::string chosen;
  if (holding.size() == 1)
    chosen = holding[0];
  else if (holding.empty() && free.size() == 1)
    chosen = free[0];
  else
    refuse_to_guess(ctx);
  restore(ctx, chosen);
  ctx.pending.record(chosen);
}

}  // namespace

void recover_interrupted_sort(RunContext& ctx) {
  std::optional<std::string> journal = read_sort_journal(ctx.platform, ctx.diag);
  std::vector<std::string> targets;
  auto saved = entry_texts(ctx, kTemp, &targets);
  if (journal && !journal->empty()) {
    // A journal with no orderfrm.tmp beside it outlived a sort that ended
    // (or had not yet moved its file): the file stands where it was.
    if (saved) {
      recover_named(ctx, *journal, *saved);
      ctx.pending.record(*journal);
    }
  } else if (saved && !saved->empty()) {
    recover_guessed(ctx, *saved, targets);
  }
  if (journal) remove_sort_journal(ctx.platform, ctx.diag);
}

}  // namespace tessera
