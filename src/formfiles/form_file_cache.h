// The form files of one sorting run, as the run files entries into them.
//
// Indexed (the default): each form file the run touches is opened once, for
// appending and reading, and scanned once; what the lookup needs of every
// entry (name, paren text, position and a hash of its normalised formula
// text) is kept in an index, so a lookup costs only the stored entries of
// the same name, and a hash match is confirmed by reading the stored text
// again. After every entry written, the file is handed to the operating
// system and the index extended by scanning on from the last entry found.
// The answers, and every byte written, are those of the straightforward
// design below.
//
// Straightforward (use_index off): every lookup opens the form file, scans
// it from its start with lookup_entry, and the file is closed again after
// the entry's lookup or write. The tests hold the index against it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formfiles/form_file_table.h"
#include "formula/entry_scanner.h"
#include "platform/text_stream.h"

namespace tessera {

struct RunContext;

class FormFileCache {
 public:
  // The hash of normalised formula texts; tests give a poor one to see that
  // every match is confirmed on the texts themselves.
  using TextHash = std::uint64_t (*)(std::string_view text);
  static std::uint64_t default_hash(std::string_view text);

  FormFileCache(RunContext& ctx, bool use_index, TextHash hash = default_hash);
  FormFileCache(const FormFileCache&) = delete;
  FormFileCache& operator=(const FormFileCache&) = delete;
  // Releases what is still open without reporting (a run that ends in a
  // failure); everything written has been handed on already.
  ~FormFileCache();

  // Opens the form file when it is not open (failure: the open report with
  // its name) and looks up the entry of the input file: found_same,
  // not_found or found_different, exactly as lookup_entry answers.
  int lookup(const std::string& name, TextStream& input, const entry_record& entry);

  // The open stream of a form file that lookup() has opened.
  TextStream& stream(const std::string& name);

  // The run is done with this form file for the current entry: the
  // straightforward design closes it here (failure: the close report).
  void release(const std::string& name);

  // An entry has been appended to this form file: it is handed to the
  // operating system before the next entry is looked at (a refusal reads as
  // the close report, where the straightforward design hands it on), and the
  // index learns what was written.
  void appended(const std::string& name);

  // Hands every form file written to on to stable storage, then closes
  // every one still open, in table order (failure: the close report with
  // its name). Called before the run's closing steps, which rename and
  // rewrite form files.
  void close_all();

 private:
  struct StoredEntry {
    std::int64_t start_pos = 0;
    std::uint64_t formula_hash = 0;  // of the normalised formula text
    std::int32_t next = -1;          // the previous stored entry of this name
    bool hashed = false;
    ShortText paren_text;
  };
  struct NameHash {
    std::size_t operator()(const ShortText& t) const noexcept;
  };
  struct Slot {
    std::unique_ptr<TextStream> stream;
    std::vector<StoredEntry> entries;
    // The last stored entry of each name; the chain runs back through next.
    std::unordered_map<ShortText, std::int32_t, NameHash> names;
    // Where the scan goes on: right after the last entry found.
    std::int64_t scanned_to = 0;
    // The file's end at the last lookup: where an entry filed now goes.
    std::int64_t end_at_lookup = -1;
    bool appended = false;  // this run wrote to it
  };

  Slot& slot(const std::string& name);
  void open(Slot& s, const std::string& name);
  void close(Slot& s);
  // Scans from scanned_to to the end of the file, storing every entry found.
  void extend_index(Slot& s);
  bool changed_behind_our_back(Slot& s);
  // The entry's hash, computed on first use; read_now tells whether it was
  // computed by this call (other_ then holds the entry's normalised text).
  std::uint64_t stored_hash(Slot& s, StoredEntry& e, bool& read_now);

  RunContext& ctx_;
  bool use_index_;
  TextHash hash_;
  std::array<Slot, kFormFileCount> slots_;  // by table index
  std::map<std::string, Slot> others_;      // any other name (none in practice)
  std::vector<std::string> appended_names_;  // in the order of first appends
  std::string text_;  // working formula texts
  std::string other_;
  // The last lookup's entry: its formula text as read, and the hash of its
  // normalised form (text_), while text_valid_.
  std::string raw_;
  std::uint64_t wanted_ = 0;
  bool text_valid_ = false;
};

}  // namespace tessera
