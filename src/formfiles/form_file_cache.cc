#include "formfiles/form_file_cache.h"

#include <functional>
#include <string_view>

#include "formula/entry_lookup.h"
#include "formula/formula_text.h"
#include "run/run_context.h"

namespace tessera {
namespace {

// Wanted-name scans see blocks of this name too, plain scans pass over
// them, so the index (built by plain scans) never holds them.
constexpr std::string_view kCommentName = "comment";

}  // namespace

std::uint64_t FormFileCache::default_hash(std::string_view text) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(text));
}

std::size_t FormFileCache::NameHash::operator()(const ShortText& t) const noexcept {
  return std::hash<std::string_view>{}(t.view());
}

FormFileCache::FormFileCache(RunContext& ctx, bool use_index, TextHash hash)
    : ctx_(ctx), use_index_(use_index), hash_(hash) {}

FormFileCache::~FormFileCache() = default;

FormFileCache::Slot& FormFileCache::slot(const std::string& name) {
  int i = ctx_.form_files.find(name);
  if (i >= 0) return slots_[static_cast<std::size_t>(i)];
  return others_[name];
}

void FormFileCache::open(Slot& s, const std::string& name) {
  std::int64_t text_after = -1;
  s.stream = TextStream::open(ctx_.platform, name, OpenMode::append_read, &text_after);
  if (!s.stream && text_after >= 0) {
    // Text after a Ctrl-Z (files joined with copy a+b, say) would be cut
    // off by the first entry written: the file is left as it is.
    ctx_.diag.report_failure(
        format_text("\n%s holds text after a Ctrl-Z at byte %ld; remove the Ctrl-Z and run "
                    "TESSERA again.\n",
                    name, text_after),
        false);
  }
  if (!s.stream) ctx_.diag.open_failure(name);
  s.entries.clear();
  s.names.clear();
  s.scanned_to = 0;
}

void FormFileCache::close(Slot& s) {
  if (!s.stream) return;
  if (!s.stream->close()) ctx_.diag.close_failure(s.stream->name());
  s.stream.reset();
  s.entries.clear();
  s.names.clear();
  s.scanned_to = 0;
}

TextStream& FormFileCache::stream(const std::string& name) { return *slot(name).stream; }

void FormFileCache::extend_index(Slot& s) {
  TextStream& stream = *s.stream;
  if (!stream.seek(s.scanned_to)) ctx_.diag.read_write_failure();
  entry_record record;
  record.file = &stream;
  // The scanner keeps nothing between calls but the position, so going on
  // from right after the last entry found reads the rest of the file exactly
  // as a scan from its start does, whatever stands at the old end (junk, an
  // unfinished entry).
  while (find_next_entry(ctx_.diag, stream, record, nullptr, false)) {
    StoredEntry e;
    e.start_pos = record.start_pos;
    e.paren_text = record.paren_text;
    auto [it, fresh] =
        s.names.try_emplace(record.name, static_cast<std::int32_t>(s.entries.size()));
    if (!fresh) {
      e.next = it->second;
      it->second = static_cast<std::int32_t>(s.entries.size());
    }
    s.entries.push_back(e);
    s.scanned_to = stream.tell();
  }
}

bool FormFileCache::changed_behind_our_back(Slot& s) {
  return s.stream->system_size() != s.stream->known_size();
}

std::uint64_t FormFileCache::stored_hash(Slot& s, StoredEntry& e, bool& read_now) {
  read_now = !e.hashed;
  if (!e.hashed) {
    read_formula_text(ctx_.diag, other_, *s.stream, e.start_pos);
    normalize_formula(ctx_.diag, other_);
    e.formula_hash = hash_(other_);
    e.hashed = true;
  }
  return e.formula_hash;
}

int FormFileCache::lookup(const std::string& name, TextStream& input,
                          const entry_record& entry) {
  Slot& s = slot(name);
  if (!use_index_) {
    open(s, name);
    return lookup_entry(ctx_.diag, *s.stream, input, entry.name, entry.paren_text,
                        entry.start_pos);
  }
  if (s.stream && changed_behind_our_back(s)) {
    // Someone else wrote to the file (or it cannot be asked): read it afresh,
    // as a new open would.
    close(s);
  }
  if (!s.stream) {
    open(s, name);
    extend_index(s);
  }
  text_valid_ = false;
  if (entry.name.view() == kCommentName)
    return lookup_entry(ctx_.diag, *s.stream, input, entry.name, entry.paren_text,
                        entry.start_pos);
  s.end_at_lookup = s.stream->known_size();
  auto it = s.names.find(entry.name);
  if (it == s.names.end()) return not_found;
  // Two formula texts are equivalent exactly when their normalised forms are
  // equal; a hash match is confirmed on the stored text itself. What the
  // lookup computed here also hashes the entry if it is filed now.
  read_formula_text(ctx_.diag, text_, input, entry.start_pos);
  raw_ = text_;
  normalize_formula(ctx_.diag, text_);
  const std::uint64_t wanted = hash_(text_);
  wanted_ = wanted;
  text_valid_ = true;
  for (std::int32_t i = it->second; i >= 0;) {
    StoredEntry& e = s.entries[static_cast<std::size_t>(i)];
    i = e.next;
    bool read_now = false;
    if (!(e.paren_text == entry.paren_text) || stored_hash(s, e, read_now) != wanted)
      continue;
    // A hash computed just now leaves the stored text in other_; a hash
    // computed earlier is confirmed by reading the stored text again.
    if (!read_now) {
      read_formula_text(ctx_.diag, other_, *s.stream, e.start_pos);
      normalize_formula(ctx_.diag, other_);
    }
    if (other_ == text_) return found_same;
  }
  return found_different;
}

void FormFileCache::release(const std::string& name) {
  if (!use_index_) close(slot(name));
}

void FormFileCache::appended(const std::string& name) {
  Slot& s = slot(name);
  if (!s.appended) {
    s.appended = true;
    appended_names_.push_back(name);
  }
  if (!use_index_) return close(s);
  // The straightforward design hands the entry on when it closes the file;
  // a refusal is reported the same way.
  if (!s.stream->flush()) ctx_.diag.close_failure(name);
  const std::size_t first_new = s.entries.size();
  extend_index(s);
  if (!text_valid_) return;
  text_valid_ = false;
  // The entry just copied begins after the line end the writer puts first.
  // Its tag line can change its formula text (a final comma at the length
  // limit), so the stored text is read back, from the buffer, which still
  // holds what was just written; when it reads as the input's text did, its
  // hash is the one the lookup computed. The scan found the entry complete,
  // so the read meets its closing brace.
  const std::int64_t copied_at = s.end_at_lookup + 2;
  for (std::size_t i = first_new; i < s.entries.size(); ++i) {
    StoredEntry& e = s.entries[i];
    if (e.start_pos != copied_at) continue;
    read_formula_text(ctx_.diag, other_, *s.stream, e.start_pos);
    if (other_ == raw_) {
      e.formula_hash = wanted_;
      e.hashed = true;
    }
  }
}

void FormFileCache::close_all() {
  // Every form file written to is put on stable storage, once, before the
  // sort renames any of them.
  for (const std::string& name : appended_names_) {
    Slot& s = slot(name);
    if (s.stream) {
      if (!s.stream->sync()) ctx_.diag.close_failure(name);
    } else {
      // (Opened for writing: some systems flush only such a handle.)
      auto file = ctx_.platform.open(name, OpenMode::append_read);
      if (!file) ctx_.diag.open_failure(name);
      if (!file->sync() || !file->close()) ctx_.diag.close_failure(name);
    }
  }
  for (Slot& s : slots_) close(s);
  for (auto& [name, s] : others_) close(s);
  if (!appended_names_.empty() && !ctx_.platform.sync_directory())
    ctx_.diag.directory_sync_failure();
}

}  // namespace tessera
