#include "maintenance/alphabetizer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_cache.h"
#include "formfiles/form_file_table.h"
#include "formfiles/pending_sorts.h"
#include "maintenance/sort_journal.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/lookahead.h"
#include "platform/memory_file.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace tessera {
namespace {

// Form files sorted ahead on worker threads: at most this many, and this
// much memory, ahead of the one being renamed and rewritten; a larger file
// is read and sorted in its turn.
constexpr std::size_t kSortsAhead = 8;
constexpr std::size_t kSortBytesAhead = 48u << 20;
constexpr std::int64_t kSortAheadLimit = 8 << 20;
constexpr std::string_view kNovemberText = "Go Dorizuzo. Beat Ohio State";
constexpr int kOrdinaryMark = 254;

// The progress mark of the k-th listed name.
int progress_mark(const CalendarTime& date, std::size_t k) {
  if (date.month == 11 && date.day < 23)
    return k < kNovemberText.size() ? static_cast<unsigned char>(kNovemberText[k]) : '!';
  return kOrdinaryMark;
}

// What the alphabetiser knows between two files' turns.
struct SortState {
  std::vector<sort_record> table;  // the one key table, reused for every file
  // The form file whose old contents orderfrm.tmp holds (the journal names
  // it); empty while orderfrm.tmp is the empty file made at the start.
  std::string saved;
  // orderfrm.tmp's size as this run made or read it: a larger file means
  // that another program wrote to it.
  std::int64_t temp_size = 0;
};

// "The formulas in F have been saved in orderfrm.tmp ..." for a failure
// while F is written anew.
std::string saved_note(const std::string& f) {
  return format_text(
      "The formulas in %s have been saved in orderfrm.tmp.\n"
      "The file %s is incomplete; delete it, and rename\n"
      "orderfrm.tmp to %s\n",
      f, f, f);
}

[[noreturn]] void new_file_failure(const SortRequest& run, const std::string& f,
                                   Site site = Site()) {
  run.diag.report_failure(format_text("\nCould not close %s\n", f), true, site, saved_note(f));
}

// Creates orderfrm.tmp empty (an existing one is emptied; a link of that
// name is refused, never written through).
void create_empty_temp(const SortRequest& run, SortState& state) {
  FileStatus status;
  sort_temp_status(run.platform, run.diag, status);
  auto stream = TextStream::open(run.platform, kSortTemp, OpenMode::write);
  if (!stream) run.diag.open_failure(kSortTemp);
  if (!stream->close()) run.diag.close_failure(kSortTemp);
  state.temp_size = 0;
}

// Deletes orderfrm.tmp, and with it the journal of the file whose old
// contents it held. An orderfrm.tmp whose size is not what this run left
// holds what another program appended to that form file while it was being
// sorted: it is kept, and the next run puts it back.
void delete_temp(const SortRequest& run, SortState& state) {
  Diagnostics& diag = run.diag;
  FileStatus status;
  if (!sort_temp_status(run.platform, diag, status)) diag.open_failure(kSortTemp);
  if (status.size != state.temp_size) {
    const std::string f = state.saved.empty() ? std::string(kSortTemp) : state.saved;
    diag.report_failure(
        format_text("\norderfrm.tmp grew while %s was put in order: another program wrote to it.\n"
                    "orderfrm.tmp is kept; run TESSERA again to put what it holds back in place.\n",
                    f),
        false);
  }
  if (!run.platform.remove(kSortTemp)) diag.system_call_failure(true);
  if (!state.saved.empty()) {
    remove_sort_journal(run.platform, diag);
    state.saved.clear();
  }
}

// The entries of a form file's text in sorted order: the second scan of the
// file (from its start) fills the key table with at most n records.
void sorted_table(Diagnostics& diag, TextStream& stream, std::int64_t n,
                  std::vector<sort_record>& table) {
  if (!stream.rewind()) diag.read_write_failure();
  table.clear();
  entry_record record;
  while (find_next_entry(diag, stream, record, nullptr, false))
    if (static_cast<std::int64_t>(table.size()) < n)
      table.push_back({record.name, record.start_pos});
  // Every entry has its own position, so the order is strict; a record is
  // never put before itself.
  std::sort(table.begin(), table.end(), [](const sort_record& a, const sort_record& b) {
    return a.start_pos != b.start_pos && compare_sort_records(a, b) < 0;
  });
}

std::int64_t count_entries(Diagnostics& diag, TextStream& stream) {
  std::int64_t n = 0;
  entry_record record;
  while (find_next_entry(diag, stream, record, nullptr, false)) ++n;
  return n;
}

// What a worker works out of one form file ahead of its turn: everything
// that the sort reads from the file, and the file as it is written anew.
struct PreparedSort {
  bool ready = false;  // false: the file is read and sorted in its turn
  FileStatus status;
  std::int64_t text_after = -1;  // where text after a Ctrl-Z begins
  std::int64_t size = 0;         // the bytes read
  std::int64_t entries = 0;
  std::string rewritten;  // with fewer entries than the limit

  std::size_t bytes() const { return rewritten.capacity() + static_cast<std::size_t>(size); }
};

// An entry's sort key, with where the entry ends.
struct SortKey {
  sort_record record;
  std::int64_t end;
};

// The count and, below the limit, the keys, with where each entry ends, so
// that each is copied from the bytes at once. A file as the filing left it
// needs no scan: its index holds them (false: it has none that fits).
bool keys_from_index(const FiledIndex* filed, PreparedSort& out, std::vector<SortKey>& keys) {
  if (!filed || filed->size != out.size) return false;
  const FormIndex& index = filed->index;
  out.entries = static_cast<std::int64_t>(index.size());
  if (out.entries < kSortLimit) {
    keys.reserve(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
      const FormIndex::StoredEntry& e = index.entry(static_cast<std::int32_t>(i));
      keys.push_back({{e.name, e.start_pos}, e.end_pos});
    }
  }
  return true;
}

// The same from one scan of the file.
void scan_sort_keys(Diagnostics& diag, TextStream& stream, PreparedSort& out,
                    std::vector<SortKey>& keys) {
  entry_record record;
  while (find_next_entry(diag, stream, record, nullptr, false)) {
    if (++out.entries < kSortLimit)
      keys.push_back({{record.name, record.start_pos}, stream.tell()});
  }
}

// The file as the sort writes it anew, from its raw bytes.
void write_sorted_copy(std::vector<SortKey>& keys, std::string_view raw, PreparedSort& out) {
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    return a.record.start_pos != b.record.start_pos && compare_sort_records(a.record, b.record) < 0;
  });
  out.rewritten.reserve(static_cast<std::size_t>(out.size) + keys.size() * 4 + 2);
  out.rewritten.append("\r\n");
  // (Every entry lies before the file's first Ctrl-Z.)
  for (const SortKey& k : keys)
    append_entry_copy(out.rewritten,
                      raw.substr(static_cast<std::size_t>(k.record.start_pos),
                                 static_cast<std::size_t>(k.end - k.record.start_pos)),
                      std::nullopt);
}

// It reports nothing: a failure leaves the file to its turn, where the
// failure is met again and reported.
void prepare_sort(Platform& platform, const std::string& f, const FiledIndex* filed,
                  PreparedSort& out) noexcept {
  try {
    QuietDiagnostics quiet(platform);
    Diagnostics& diag = quiet.diag;
    if (!platform.file_status(f, out.status)) return;
    if (out.status.is_link) {
      out.ready = true;
      return;
    }
    std::string bytes, why;
    if (!read_whole_file(platform, f, bytes, why, kSortAheadLimit)) return;
    const auto size = static_cast<std::int64_t>(bytes.size());
    auto memory = std::make_unique<MemoryFile>(std::move(bytes));
    const std::string& raw = memory->bytes();  // stays put while a stream owns the file
    out.text_after = text_after_ctrl_z(*memory);
    if (out.text_after != -1) {
      out.ready = out.text_after >= 0;
      return;
    }
    out.size = size;
    std::vector<SortKey> keys;
    std::optional<TextStream> stream;
    if (!keys_from_index(filed, out, keys)) {
      if (!memory->seek(0)) return;
      stream.emplace(std::move(memory), OpenMode::read, f, out.size);
      scan_sort_keys(diag, *stream, out, keys);
    }
    if (out.entries < kSortLimit) write_sorted_copy(keys, raw, out);
    out.ready = true;
  } catch (...) {
    out.ready = false;
    std::string().swap(out.rewritten);
  }
}

// Whether F may be sorted. It is read before anything is renamed (a file
// that cannot be read stays where it is, and the run ends); a link, or a
// file with text after a Ctrl-Z, is passed over, since its rewrite would cut
// the other names off or lose that text.
bool may_sort(const SortRequest& run, const std::string& f, FileStatus& status,
              const PreparedSort* ahead) {
  Diagnostics& diag = run.diag;
  if (ahead) {
    status = ahead->status;
  } else if (!run.platform.file_status(f, status)) {
    diag.open_failure(f);
  }
  if (status.is_link) {
    diag.err("\n%s is a link; sort of that file not done.\n", f);
    return false;
  }
  std::int64_t at = ahead ? ahead->text_after : -1;
  if (!ahead) {
    auto file = run.platform.open(f, OpenMode::read);
    if (!file) diag.open_failure(f);
    at = text_after_ctrl_z(*file);
    if (!file->close()) diag.close_failure(f);
  }
  if (at == -2) diag.read_write_failure();
  if (at >= 0) {
    diag.err("\n%s holds text after a Ctrl-Z at byte %ld; sort of that file not done.\n", f, at);
    return false;
  }
  return true;
}

// A file of too many entries goes back unchanged.
void refuse(const SortRequest& run, const std::string& f, std::unique_ptr<TextStream> temp,
            SortState& state) {
  Diagnostics& diag = run.diag;
  diag.err("\n%s has too many entries to sort. Sort of that file not done.\n", f);
  if (temp && !temp->close()) diag.close_failure(kSortTemp);
  temp.reset();
  put_sort_temp_back(run.platform, diag, f);
  remove_sort_journal(run.platform, diag);
  state.saved.clear();
  create_empty_temp(run, state);
}

// Puts one form file F in order through orderfrm.tmp. The file's complete
// contents are on disk under F or under orderfrm.tmp at every step, and the
// journal names F whenever orderfrm.tmp holds them.
void sort_form_file(const SortRequest& run, const std::string& f, SortState& state,
                    const PreparedSort* ahead) {
  Diagnostics& diag = run.diag;
  FileStatus status;
  if (!may_sort(run, f, status, ahead)) return;
  delete_temp(run, state);  // orderfrm.tmp exists here: empty or the last file's old contents
  write_sort_journal(run.platform, diag, f);
  state.saved = f;
  if (!run.platform.rename(f, kSortTemp))
    diag.report_failure("\nCould not create orderfrm.tmp\n", true);

  std::unique_ptr<TextStream> temp;
  std::vector<sort_record>& table = state.table;
  std::int64_t n = 0;
  if (ahead) {
    // Read and sorted ahead: a program that appended to the file since then
    // has made orderfrm.tmp larger than this, which its deletion notices.
    state.temp_size = ahead->size;
    n = ahead->entries;
  } else {
    temp = TextStream::open(run.platform, kSortTemp, OpenMode::read);
    if (!temp) diag.open_failure(kSortTemp);
    state.temp_size = temp->known_size();
    n = count_entries(diag, *temp);
  }
  if (n >= kSortLimit) return refuse(run, f, std::move(temp), state);
  if (!ahead) sorted_table(diag, *temp, n, table);

  // Made anew, never over a file that somebody else has created under that
  // name meanwhile, and with the permission bits of the file it replaces.
  auto out = TextStream::create_new(run.platform, f, status.permissions);
  if (!out) diag.open_failure(f);
  out->set_failure_note(saved_note(f));
  if (ahead) {
    if (!out->write_bytes(ahead->rewritten)) diag.write_failure(*out);
  } else {
    diag.file(*out, "\n");
    for (const sort_record& r : table) copy_entry(diag, *out, *temp, r.start_pos, std::nullopt);
    if (!temp->close()) diag.close_failure(kSortTemp);
  }
  // On stable storage before orderfrm.tmp, its only other copy, can go.
  if (!out->sync()) new_file_failure(run, f);
  if (!out->close()) new_file_failure(run, f);
  if (!run.platform.sync_directory()) new_file_failure(run, f);
}

// The _*.frm files in the directory, in list order; with room made for the
// key table.
std::vector<std::string> listed_form_files(const SortRequest& run, SortState& state) {
  std::vector<std::string> names;
  try {
    // Taken as empty, a listing that failed would end the run as if every
    // form file were sorted, and the pending list with it.
    if (!run.platform.list_files("_", ".frm", names)) run.diag.list_failure();
    state.table.reserve(kSortLimit);
  } catch (const std::bad_alloc&) {
    run.diag.report_failure(
        "\nCould not allocate memory: " + run.platform.error_text(ENOMEM) + "\n", false);
  }
  return names;
}

// Form files are created under their lower-case table names. Where names
// keep their letter case (fold false), a listed name in any other case is
// somebody else's file, so the table test takes the name as listed (a name
// it accepts is its own lower-case form); where the file system ignores
// case, _A.FRM is _a.frm and is sorted under that name.
std::string table_name(const std::string& listed, bool fold) {
  return fold ? to_lower(listed) : listed;
}

// Sorted: the files this run changed, those an earlier run changed and
// could not sort (the pending list), and with /a every one.
bool to_sort(const SortRequest& run, const std::string& name) {
  return is_form_file(name) && (form_file_has_been_changed(run.diag, run.form_files, name) ||
                                run.all || run.pending.contains(name));
}

// The index the filing left of a form file, if any.
FiledIndex* filed_index(const SortRequest& run, const std::string& name) {
  const int form = run.filed_indexes ? run.form_files.find(name) : -1;
  return form >= 0 && (*run.filed_indexes)[static_cast<std::size_t>(form)].size >= 0
             ? &(*run.filed_indexes)[static_cast<std::size_t>(form)]
             : nullptr;
}

// The turn of the i-th file to sort. Worked out ahead, or (when no worker
// has begun it yet) here, the same way; when that fails, the file is read
// and sorted in its turn.
void sort_in_turn(const SortRequest& run, const std::string& name, SortState& state,
                  Lookahead* ahead, std::vector<PreparedSort>& prepared, std::size_t i) {
  if (ahead && !ahead->take(i))
    prepare_sort(run.platform, name, filed_index(run, name), prepared[i]);
  const bool worked = ahead && prepared[i].ready;
  sort_form_file(run, name, state, worked ? &prepared[i] : nullptr);
  {
    PreparedSort done = std::move(prepared[i]);  // released whole
  }
  if (FiledIndex* filed = filed_index(run, name)) {
    filed->size = -1;
    filed->index.clear();
  }
  if (ahead) ahead->release(i);
}

}  // namespace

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

void alphabetize_form_files(const SortRequest& run) {
  Diagnostics& diag = run.diag;
  const CalendarTime date = run.platform.local_now();
  diag.err("\n\nPutting _*.frm files in alphabetical order\n");
  SortState state;
  // Listed first: a directory that cannot be listed is left as it was.
  std::vector<std::string> names = listed_form_files(run, state);
  create_empty_temp(run, state);

  const bool fold = run.platform.names_ignore_case();
  std::vector<std::string> sorted;  // the names to sort, in list order
  for (const std::string& listed : names)
    if (std::string name = table_name(listed, fold); to_sort(run, name))
      sorted.push_back(std::move(name));
  std::vector<PreparedSort> prepared(sorted.size());
  std::optional<Lookahead> ahead;
  if (run.workers > 0 && !sorted.empty())
    ahead.emplace(sorted.size(), run.workers, kSortsAhead, kSortBytesAhead, [&](std::size_t i) {
      prepare_sort(run.platform, sorted[i], filed_index(run, sorted[i]), prepared[i]);
      return prepared[i].bytes();
    });

  std::size_t i = 0;  // the next of `sorted`
  for (std::size_t k = 0; k < names.size(); ++k) {
    diag.err("%s", diag.console().screen_character(progress_mark(date, k)));
    const std::string name = table_name(names[k], fold);
    if (to_sort(run, name))
      sort_in_turn(run, name, state, ahead ? &*ahead : nullptr, prepared, i++);
    std::string().swap(names[k]);  // released after its turn
  }

  delete_temp(run, state);
}

}  // namespace tessera
