#include "maintenance/sort_recovery.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "formfiles/form_file_routing.h"
#include "formfiles/form_file_table.h"
#include "formfiles/pending_sorts.h"
#include "formula/entry_scanner.h"
#include "maintenance/sort_journal.h"
#include "platform/diagnostics.h"

namespace tessera {
namespace {

// What the recovery works with.
struct Recovery {
  Platform& platform;
  Diagnostics& diag;
  PendingSorts& pending;  // the file put back goes there, to be sorted again
};

// The entries of a file, each as its text from its start through its closing
// brace, in a sorted list; nullopt when the file does not exist. With
// `targets`, the form file each entry is filed into is listed there.
std::optional<std::vector<std::string>> entry_texts(const Recovery& run, const std::string& name,
                                                    std::vector<std::string>* targets) {
  auto stream = TextStream::open(run.platform, name, OpenMode::read);
  if (!stream) {
    if (run.platform.last_error() == ENOENT) return std::nullopt;
    run.diag.open_failure(name);
  }
  std::vector<std::string> texts;
  entry_record record;
  while (find_next_entry(run.diag, *stream, record, nullptr, false)) {
    const std::int64_t end = stream->tell();
    if (targets) targets->push_back(form_file_for_entry(record.name.view()));
    if (!stream->seek(record.start_pos)) run.diag.read_write_failure();
    std::string text;
    while (stream->tell() < end) {
      int c = stream->get();
      if (c == kEof) run.diag.read_write_failure();
      text.push_back(static_cast<char>(c));
    }
    texts.push_back(std::move(text));
  }
  if (!stream->close()) run.diag.close_failure(name);
  std::sort(texts.begin(), texts.end());
  return texts;
}

bool holds_all(const std::vector<std::string>& big, const std::vector<std::string>& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

void note_restoring(const Recovery& run, const std::string& name) {
  run.diag.err("\norderfrm.tmp held the formulas of %s from an interrupted sort; restoring %s.\n",
               name, name);
}

// orderfrm.tmp goes back under the form file's name, in place of what
// stands there (a part of its rewrite, every entry of which orderfrm.tmp
// holds).
void restore(const Recovery& run, const std::string& name) {
  note_restoring(run, name);
  if (!run.platform.remove(name) && run.platform.last_error() != ENOENT)
    run.diag.system_call_failure(true);
  put_sort_temp_back(run.platform, run.diag, name);
}

[[noreturn]] void refuse_to_guess(const Recovery& run) {
  run.diag.report_failure(
      "\norderfrm.tmp holds the formulas of a form file whose sort was interrupted.\n"
      "Rename orderfrm.tmp to that form file's name (if that file holds anything,\n"
      "give orderfrm.tmp a name ending in .frm instead and run TESSERA on it), then\n"
      "run TESSERA again.\n",
      false);
}

// The journal names the form file whose contents orderfrm.tmp holds.
void recover_named(const Recovery& run, const std::string& name,
                   const std::vector<std::string>& saved) {
  auto texts = entry_texts(run, name, nullptr);
  if (texts && holds_all(*texts, saved)) {
    // The sort had written the file anew: orderfrm.tmp is only a copy.
    if (!run.platform.remove(kSortTemp)) run.diag.system_call_failure(true);
  } else if (!texts || holds_all(saved, *texts)) {
    restore(run, name);
  } else {
    // Somebody else wrote formulas to that name after the sort moved the
    // file away: both are kept for the user to join.
    run.diag.report_failure(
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
void recover_guessed(const Recovery& run, const std::vector<std::string>& saved,
                     std::vector<std::string>& targets) {
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  std::vector<std::string> candidates;
  if (targets.size() == 1) candidates = {targets[0], twin_name(targets[0])};
  candidates.push_back("_extra.frm");

  std::vector<std::string> holding, free;
  for (const std::string& c : candidates) {
    auto texts = entry_texts(run, c, nullptr);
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
    refuse_to_guess(run);
  restore(run, chosen);
  run.pending.record(chosen);
}

}  // namespace

void recover_interrupted_sort(Platform& platform, Diagnostics& diag, PendingSorts& pending) {
  const Recovery run{platform, diag, pending};
  FileStatus temp;
  sort_temp_status(run.platform, run.diag, temp);  // a link is refused here
  std::optional<std::string> journal = read_sort_journal(run.platform, run.diag);
  std::vector<std::string> targets;
  auto saved = entry_texts(run, kSortTemp, &targets);
  if (journal && !journal->empty()) {
    // A journal with no orderfrm.tmp beside it outlived a sort that ended
    // (or had not yet moved its file): the file stands where it was.
    if (saved) {
      recover_named(run, *journal, *saved);
      run.pending.record(*journal);
    }
  } else if (saved && !saved->empty()) {
    recover_guessed(run, *saved, targets);
  }
  if (journal) remove_sort_journal(run.platform, run.diag);
}

}  // namespace tessera
