// The form files of one sorting run, indexed, as the run files entries into
// them.
//
// Each form file the run touches is opened once, for appending and reading,
// and scanned once; what the lookup needs of every entry (name, paren text,
// position, a hash of its normalised formula text, and the normalised text
// itself once it is known) is kept in an index, so a lookup costs only the
// stored entries of the same name, and a hash match is confirmed on the
// stored text. The answers, and every byte written, are those of the
// straightforward design (form_file_rescans.h).
//
// Entries arrive ready: read, normalised and put together as the entry
// writer writes them (input_preparation.h). What is filed from one input
// file is one batch: it is kept in memory and handed to the operating
// system at the end of that input file (end_batch), after the pending list
// names every form file it goes to. Whether another program has appended to
// a form file is asked once per input file, at the form file's first use
// for it: such a file is read afresh before anything more is looked up in it
// or written to it. What the other program wrote is never overwritten (the
// file is opened for appending).
//
// With worker threads, the form files that the input files read ahead go to
// are indexed ahead as well, and the indexes the filing leaves are handed to
// the alphabetiser, which sorts a file that still has that size from its
// index.
//
// When a failure ends the run, what is still held is handed on before its
// message is printed.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formfiles/form_file_table.h"
#include "formula/entry_lookup.h"
#include "formula/entry_scanner.h"
#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;
class PendingSorts;
class Platform;

// An entry ready to be filed.
struct ReadyEntry {
  ShortText name;
  std::uint64_t name_hash = 0;  // FormIndex::name_hash(name)
  ShortText paren_text;
  std::uint64_t hash = 0;      // of its normalised formula text
  std::string_view text;       // its normalised formula text
  std::string_view copy;       // what the entry writer appends for it
  std::size_t brace_back = 0;  // bytes of the copy after its closing brace
  // The normalised formula text of the copy as it reads back from a form
  // file (the tag line can change it at the length limit), and its hash.
  std::string_view stored_text;
  std::uint64_t stored_hash = 0;
  // stored_text lies in memory lent to the cache (lend_texts), which the
  // index may keep pointing into instead of copying it.
  bool text_lent = false;
};

// What an index knows of a form file: built by one scan from its start, and
// extended as entries are filed. Entries and texts are kept in blocks that
// never move once filled, so the index grows without copying.
class FormIndex {
 public:
  struct StoredEntry {
    std::int64_t start_pos = 0;
    std::int64_t end_pos = 0;        // right after its closing brace
    std::uint64_t formula_hash = 0;  // of the normalised formula text
    std::int32_t next = -1;          // the previous stored entry of this name
    // The normalised text, when the index keeps it (null when not).
    const char* text = nullptr;
    std::uint32_t text_size = 0;
    bool hashed = false;
    ShortText name;
    ShortText paren_text;
  };

  // Where the scan goes on: right after the last entry found.
  std::int64_t scanned_to = 0;
  // Whether what follows scanned_to holds only blanks and line ends, so that
  // an entry appended at the end is the next one a scan finds.
  bool tail_clean = true;

  // The hash by which names are found.
  static std::uint64_t name_hash(const ShortText& name);
  // The last stored entry of that name (the chain runs back through next),
  // or -1.
  std::int32_t last_of(const ShortText& name, std::uint64_t hash) const;
  // Asks the processor to fetch where that name would be found; with
  // `entry`, also the last entry of that name, when its slot says there is
  // one (the slot itself should be fetched by then).
  void prefetch(std::uint64_t hash, bool entry) const;
  StoredEntry& entry(std::int32_t i) {
    const auto n = static_cast<std::size_t>(i);
    return blocks_[n >> kBlockBits][n & (kBlock - 1)];
  }
  const StoredEntry& entry(std::int32_t i) const { return const_cast<FormIndex*>(this)->entry(i); }
  std::size_t size() const { return count_; }
  // Adds an entry; its name's hash, when known, saves computing it.
  void add(const StoredEntry& entry);
  void add(const StoredEntry& entry, std::uint64_t name_hash);
  // Keeps a copy of a normalised text with the entry; false when it would
  // not fit.
  bool keep(StoredEntry& entry, std::string_view text);
  static std::string_view text(const StoredEntry& entry) {
    return std::string_view(entry.text, entry.text_size);
  }
  std::size_t text_bytes() const { return text_bytes_; }
  // Lets go of the kept texts (and every entry's hash with them).
  void drop_texts();
  void clear();

 private:
  static constexpr std::size_t kBlockBits = 10;
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  static constexpr std::uint32_t kTextBits = 16;  // texts in blocks of 64 KiB
  // Open addressing by the name: the last stored entry of each name (-1
  // in an empty slot), with the low bits of the name's hash, which place it
  // and keep most probes from looking at the entry itself.
  struct Head {
    std::int32_t at = -1;
    std::uint32_t hash = 0;
  };
  // Where the name's slot of heads_ is, or the empty slot where it goes.
  std::size_t slot_of(const ShortText& name, std::uint32_t hash) const;
  void grow();
  std::vector<std::unique_ptr<StoredEntry[]>> blocks_;
  std::size_t count_ = 0;
  std::vector<std::string> texts_;
  std::size_t text_bytes_ = 0;
  std::vector<Head> heads_;
  std::size_t names_ = 0;
};

// A form file's index as the filing left it, with the file's size then:
// its entries are those a scan of the file from its start finds, as long as
// the file still has that size. The alphabetiser sorts from it.
struct FiledIndex {
  std::int64_t size = -1;  // -1: none
  FormIndex index;
};

// Scans the stream from the index's scanned_to to its end, storing every
// entry found, and learns whether the tail is clean.
void extend_index(Diagnostics& diag, TextStream& stream, FormIndex& index);

class FormFileCache {
 public:
  // The hash of normalised formula texts; tests give a poor one to see that
  // every match is confirmed on the texts themselves.
  using TextHash = std::uint64_t (*)(std::string_view text);
  static std::uint64_t default_hash(std::string_view text);

  // The files filed into go on the pending list before their first change.
  FormFileCache(Platform& platform, Diagnostics& diag, PendingSorts& pending,
                TextHash hash = default_hash);
  FormFileCache(const FormFileCache&) = delete;
  FormFileCache& operator=(const FormFileCache&) = delete;
  // Hands on what is still held and releases what is open, without
  // reporting (a run that ends in a failure).
  ~FormFileCache();

  TextHash hash() const { return hash_; }
  // A stream of the run's own (the run log, open once its first line is
  // written) handed on with every batch, and before a failure report.
  void hand_on_with_batches(const std::unique_ptr<TextStream>& stream) { companion_ = &stream; }
  // Normalised texts kept in memory by all indexes together, at most; past
  // this, a match is confirmed by reading the stored text again.
  static constexpr std::size_t kTextBudget = 24u << 20;
  void set_text_budget(std::size_t bytes) { text_budget_ = bytes; }

  // Looks up the entry in a form file (by table index), opening and
  // indexing it at its first use (failure: the open report with its name):
  // found_same, not_found or found_different, exactly as lookup_entry
  // answers.
  lookup_result lookup(std::size_t form, const ReadyEntry& entry);
  // An entry soon to be looked up in the form file: where its name would
  // be found is fetched meanwhile (with `entry`, the stored entry too).
  void prefetch(std::size_t form, std::uint64_t name_hash, bool entry) const;
  // Files the entry at the end of a form file that lookup() has just used.
  void append(std::size_t form, const ReadyEntry& entry);
  // Takes over the memory that holds an input file's normalised texts, so
  // that the entries filed from it need no copy of theirs: null when the
  // memory the indexes may hold is used up (the texts are then copied, as
  // long as there is room).
  const std::string* lend_texts(std::string&& texts);
  // The end of an input file: the form files it was filed into are
  // recorded in the pending list and handed on (a refusal reads as the close
  // report), and so is the run log.
  void end_batch();
  // Hands every form file written to on to stable storage, then closes
  // every one, in table order (failure: the close report with its name).
  // Called before the run's closing steps, which rename and rewrite them.
  // The indexes of the files that were open are handed over, for the sort.
  void close_all(std::array<FiledIndex, kFormFileCount>* indexes = nullptr);

  // Indexes built ahead: worker threads read and scan the form files asked
  // for, so that a form file's first use finds its index ready (when the
  // file is still as the worker read it). Without them every index is built
  // at the file's first use.
  void start_indexing_ahead(int workers);
  // Asks for a form file's index ahead of its first use. Any thread may ask.
  void index_ahead(std::size_t form) noexcept;

 private:
  struct Ahead {
    enum class State : unsigned char { none, queued, building, built, taken } state = State::none;
    bool ok = false;
    std::int64_t size = -1;  // the file's size when it was read
    FormIndex index;
  };
  void index_worker();
  // The index built ahead for the file's first use, if any: false when none
  // was asked for or its build failed (a build not begun is left to the
  // caller, one under way is waited for).
  bool take_ahead(std::size_t form, std::int64_t& size, FormIndex& index);
  void stop_indexing_ahead();

  struct Slot {
    std::unique_ptr<TextStream> stream;
    FormIndex index;
    std::string pending;         // filed in this batch, not yet handed on
    std::int64_t end = 0;        // the file's end with what is pending
    std::uint64_t verified = 0;  // the batch whose use confirmed its size
    std::uint64_t touched = 0;   // the last batch that used it
    bool appended = false;       // this run wrote to it
    bool listed = false;         // the pending list names it
    bool new_in_batch = false;   // waits for the pending list
  };

  std::string_view name(std::size_t form) const;
  // Opens the file when needed, and asks for its size at its first use in
  // a batch.
  Slot& use(std::size_t form);
  void open(Slot& s, std::size_t form);
  void close(Slot& s, std::size_t form);
  bool changed_behind_our_back(Slot& s);
  // Puts the files filed into in this batch on the pending list.
  void record_pending();
  // Hands a file's pending text on.
  void write_out(std::size_t form);
  // The stored entry's hash, computed on first use (its text then kept).
  std::uint64_t stored_hash(Slot& s, FormIndex::StoredEntry& e);
  // The stored entry's normalised text.
  std::string_view stored_text(std::size_t form, FormIndex::StoredEntry& e);
  void keep_text(FormIndex& index, FormIndex::StoredEntry& e, std::string_view text);
  // Before a failure report: everything held is handed on, unreported.
  void settle() noexcept;

  Platform& platform_;
  Diagnostics& diag_;
  PendingSorts& pending_;
  const std::unique_ptr<TextStream>* companion_ = nullptr;
  TextHash hash_;
  std::array<Slot, kFormFileCount> slots_;  // by table index
  std::array<Ahead, kFormFileCount> ahead_;
  std::deque<std::size_t> queue_;  // asked for, not yet begun
  bool stopping_ = false;
  std::mutex ahead_mutex_;
  std::condition_variable ahead_changed_;
  std::vector<std::thread> indexers_;
  std::uint64_t batch_ = 1;
  std::vector<std::size_t> touched_;    // used in this batch, in order
  std::vector<std::size_t> new_names_;  // first filed into in this batch
  std::vector<std::size_t> appended_;   // in the order of first appends
  std::size_t kept_texts_ = 0;          // bytes of texts held by all indexes
  std::size_t text_budget_ = kTextBudget;
  std::vector<std::unique_ptr<std::string>> lent_;
  std::string text_;  // working formula text
};

}  // namespace tessera
