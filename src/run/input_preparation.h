// Input files made ready for filing: each entry found, its formula text read
// and normalised and hashed, and the text that the entry writer appends for
// it put together, all in memory. The main thread does this entry by entry
// as it files; worker threads do it ahead for the input files that come
// next, while the main thread files in command-line order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formfiles/form_file_cache.h"
#include "formula/entry_scanner.h"
#include "platform/memory_file.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

// One entry of an input file, ready; its texts lie in the preparer's (or the
// prepared input's) memory.
struct PreparedEntry {
  ShortText name;
  ShortText paren_text;
  std::uint8_t form = 0;  // the table index of the form file its name selects
  std::uint8_t brace_back = 0;
  std::uint64_t name_hash = 0;
  std::uint64_t hash = 0;
  std::uint64_t stored_hash = 0;
  std::uint32_t text_at = 0, text_size = 0;
  std::uint32_t stored_at = 0, stored_size = 0;
  std::uint32_t copy_at = 0, copy_size = 0;
};

// Reads an input stream entry by entry, as the sorting run's scan does, and
// makes each entry ready. The streams' positions move as the scan's would:
// after an entry, the input stands right after its closing brace.
class InputPreparer {
 public:
  // tag: the source tag that the entry writer puts in, or none.
  InputPreparer(Diagnostics& diag, TextStream& input, bool par_mode,
                std::optional<std::string_view> tag, FormFileCache::TextHash hash);

  // Finds the next entry and makes it ready: false at the end of the file.
  // Unless keep_all, what earlier entries left in memory may be dropped.
  bool next(PreparedEntry& entry, bool keep_all);
  // The entry's texts, valid until the next call of next() without keep_all.
  ReadyEntry ready(const PreparedEntry& entry) const;
  // Hands over the memory that holds every entry's texts.
  void take_texts(std::string& texts, std::string& copies);

 private:
  // The steps of next(): the entry's copy as the writer appends it, and its
  // formula text as read back from a form file.
  void add_copy(PreparedEntry& entry, std::int64_t start, std::int64_t after);
  void add_stored_text(PreparedEntry& entry, const std::string& text);

  Diagnostics& diag_;
  TextStream& input_;
  bool par_mode_;
  std::optional<std::string_view> tag_;
  FormFileCache::TextHash hash_;
  std::string texts_;
  std::string copies_;
  std::string raw_;
};

// An input file read ahead on a worker thread.
struct PreparedInput {
  // False when the worker left it to the main thread (a failure, or a file
  // too large to hold): the main thread then reads it in its turn.
  bool ready = false;
  std::unique_ptr<TextStream> stream;  // still open: closed in its turn
  std::vector<PreparedEntry> entries;
  std::string texts;
  std::string copies;

  // The entry's texts; `texts_lent` holds the texts when they were lent on.
  ReadyEntry ready_entry(const PreparedEntry& entry, const std::string* texts_lent = nullptr) const;
  std::size_t bytes() const;
};

// What a worker does for one input file (named as typed). It reports
// nothing: any failure leaves the file to the main thread.
void prepare_input(Platform& platform, const std::string& typed, bool par_mode,
                   std::optional<std::string_view> tag, FormFileCache::TextHash hash,
                   PreparedInput& out) noexcept;

}  // namespace tessera
