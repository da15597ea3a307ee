#include "run/input_preparation.h"

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_routing.h"
#include "formula/formula_text.h"
#include "platform/console.h"
#include "platform/diagnostics.h"

namespace tessera {
namespace {

// An input file larger than this is read by the main thread in its turn,
// entry by entry, so that memory does not hold it whole several times over.
constexpr std::int64_t kPrepareAheadLimit = 4 << 20;

std::uint32_t size32(std::size_t n) { return static_cast<std::uint32_t>(n); }

// An entry as the filing takes it, from the memory that holds its texts.
ReadyEntry ready_from(const PreparedEntry& entry, std::string_view texts, std::string_view copies,
                      bool texts_lent) {
  ReadyEntry r;
  r.name = entry.name;
  r.name_hash = entry.name_hash;
  r.paren_text = entry.paren_text;
  r.hash = entry.hash;
  r.text = texts.substr(entry.text_at, entry.text_size);
  r.copy = copies.substr(entry.copy_at, entry.copy_size);
  r.brace_back = entry.brace_back;
  r.stored_text = texts.substr(entry.stored_at, entry.stored_size);
  r.stored_hash = entry.stored_hash;
  r.text_lent = texts_lent;
  return r;
}

}  // namespace

InputPreparer::InputPreparer(Diagnostics& diag, TextStream& input, bool par_mode,
                             std::optional<std::string_view> tag, FormFileCache::TextHash hash)
    : diag_(diag), input_(input), par_mode_(par_mode), tag_(tag), hash_(hash) {}

// What the entry writer appends for it: put together from the bytes when
// the stream holds the whole file, else written by the writer itself.
void InputPreparer::add_copy(PreparedEntry& entry, std::int64_t start, std::int64_t after) {
  entry.copy_at = size32(copies_.size());
  if (auto text = input_.held_bytes(start, after - start)) {
    append_entry_copy(copies_, *text, tag_);
  } else {
    auto memory = std::make_unique<MemoryFile>();
    const MemoryFile& written = *memory;
    TextStream sink(std::move(memory), OpenMode::write, "", 0);
    copy_entry(diag_, sink, input_, start, tag_);
    if (!sink.flush()) diag_.read_write_failure();
    copies_.append(written.bytes());
  }
  entry.copy_size = size32(copies_.size() - entry.copy_at);
  entry.brace_back = static_cast<std::uint8_t>(copy_after_brace(tag_.has_value()));
}

// Read back from a form file, the copy's formula text is the input's, but
// for one case at the length limit: with a tag line after text on the
// brace's line, the line end before it can add a final comma that the
// limit then keeps.
void InputPreparer::add_stored_text(PreparedEntry& entry, const std::string& text) {
  std::string copy = copies_.substr(entry.copy_at, entry.copy_size);
  const auto size = static_cast<std::int64_t>(copy.size());
  TextStream back(std::make_unique<MemoryFile>(std::move(copy)), OpenMode::read, "", size);
  std::string stored;
  read_formula_text(diag_, stored, back, 2);
  normalize_formula(stored);
  if (stored != text) {
    entry.stored_at = size32(texts_.size());
    entry.stored_size = size32(stored.size());
    texts_.append(stored);
    entry.stored_hash = hash_(stored);
  }
}

bool InputPreparer::next(PreparedEntry& entry, bool keep_all) {
  if (!keep_all) {
    texts_.clear();
    copies_.clear();
  }
  entry_record record;
  if (!find_next_entry(diag_, input_, record, nullptr, par_mode_)) return false;
  const std::int64_t after = input_.tell();
  entry.name = record.name;
  entry.paren_text = record.paren_text;
  entry.form = static_cast<std::uint8_t>(form_file_index(record.name.view()));
  entry.name_hash = FormIndex::name_hash(record.name);

  // The formula text, as a lookup reads it from the input.
  read_formula_text(diag_, raw_, input_, record.start_pos);
  const bool near_limit = raw_.size() + 1 >= kFormulaTextLimit;
  std::string& text = raw_;
  normalize_formula(text);
  entry.text_at = size32(texts_.size());
  entry.text_size = size32(text.size());
  texts_.append(text);
  entry.hash = hash_(text);

  add_copy(entry, record.start_pos, after);
  // As read back from a form file: the same text but near the limit.
  entry.stored_at = entry.text_at;
  entry.stored_size = entry.text_size;
  entry.stored_hash = entry.hash;
  if (near_limit) add_stored_text(entry, text);
  // Both reads end right after the closing brace, where the scan goes on.
  if (input_.tell() != after && !input_.seek(after)) diag_.read_write_failure();
  return true;
}

ReadyEntry InputPreparer::ready(const PreparedEntry& entry) const {
  return ready_from(entry, texts_, copies_, false);
}

void InputPreparer::take_texts(std::string& texts, std::string& copies) {
  texts = std::move(texts_);
  copies = std::move(copies_);
}

ReadyEntry PreparedInput::ready_entry(const PreparedEntry& entry,
                                      const std::string* texts_lent) const {
  return ready_from(entry, texts_lent ? *texts_lent : texts, copies, texts_lent != nullptr);
}

std::size_t PreparedInput::bytes() const {
  return texts.capacity() + copies.capacity() + entries.capacity() * sizeof(PreparedEntry) +
         (stream ? static_cast<std::size_t>(stream->known_size()) : 0);
}

void prepare_input(Platform& platform, const std::string& typed, bool par_mode,
                   std::optional<std::string_view> tag, FormFileCache::TextHash hash,
                   PreparedInput& out) noexcept {
  try {
    QuietDiagnostics quiet(platform);
    Diagnostics& diag = quiet.diag;
    out.stream = TextStream::open(platform, typed, OpenMode::read);
    if (!out.stream || out.stream->known_size() > kPrepareAheadLimit) {
      out.stream.reset();
      return;
    }
    InputPreparer preparer(diag, *out.stream, par_mode, tag, hash);
    PreparedEntry entry;
    while (preparer.next(entry, true)) out.entries.push_back(entry);
    preparer.take_texts(out.texts, out.copies);
    out.ready = true;
  } catch (...) {
    // Whatever it was, the main thread meets it again in the file's turn.
    out.ready = false;
    out.stream.reset();
    out.entries.clear();
    out.texts.clear();
    out.copies.clear();
  }
}

}  // namespace tessera
