#include "formfiles/form_file_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>

#include "formfiles/entry_writer.h"
#include "formfiles/form_file_access.h"
#include "formfiles/pending_sorts.h"
#include "formula/entry_lookup.h"
#include "formula/formula_text.h"
#include "platform/console.h"
#include "platform/diagnostics.h"

namespace tessera {
namespace {

// What one form file holds filed and not yet handed on, before it is handed
// on ahead of the end of its batch (a large input file).
constexpr std::size_t kPendingLimit = 256u << 10;

}  // namespace

std::uint64_t FormFileCache::default_hash(std::string_view text) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(text));
}

// A hash of a name of at most 18 characters, quick to compute.
std::uint64_t FormIndex::name_hash(const ShortText& t) {
  std::uint64_t w[3] = {0, 0, 0};
  std::memcpy(w, t.chars.data(), t.size);
  std::uint64_t h = (w[0] * 0x9e3779b97f4a7c15ULL) ^ (w[1] * 0xc2b2ae3d27d4eb4fULL) ^
                    (w[2] * 0x165667b19e3779f9ULL) ^ t.size;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

std::size_t FormIndex::slot_of(const ShortText& name, std::uint32_t hash) const {
  const std::size_t mask = heads_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Head& h = heads_[i];
    if (h.at < 0 || (h.hash == hash && entry(h.at).name == name)) return i;
  }
}

std::int32_t FormIndex::last_of(const ShortText& name, std::uint64_t hash) const {
  if (heads_.empty()) return -1;
  return heads_[slot_of(name, static_cast<std::uint32_t>(hash))].at;
}

void FormIndex::prefetch(std::uint64_t hash, bool entry_too) const {
  if (heads_.empty()) return;
  const std::size_t mask = heads_.size() - 1;
  const Head& h = heads_[hash & mask];
  if (!entry_too) {
    __builtin_prefetch(&h);
    return;
  }
  if (h.at >= 0 && h.hash == static_cast<std::uint32_t>(hash))
    __builtin_prefetch(&const_cast<FormIndex*>(this)->entry(h.at));
}

void FormIndex::grow() {
  std::vector<Head> old = std::move(heads_);
  heads_.assign(old.empty() ? 64 : old.size() * 2, Head());
  const std::size_t mask = heads_.size() - 1;
  for (const Head& h : old) {
    if (h.at < 0) continue;
    std::size_t i = h.hash & mask;
    while (heads_[i].at >= 0) i = (i + 1) & mask;
    heads_[i] = h;
  }
}

void FormIndex::add(const StoredEntry& e) { add(e, name_hash(e.name)); }

void FormIndex::add(const StoredEntry& e, std::uint64_t name_hash) {
  if ((names_ + 1) * 2 > heads_.size()) grow();
  if ((count_ >> kBlockBits) == blocks_.size())
    blocks_.push_back(std::make_unique<StoredEntry[]>(kBlock));
  const auto at = static_cast<std::int32_t>(count_++);
  StoredEntry& stored = entry(at);
  stored = e;
  const auto hash = static_cast<std::uint32_t>(name_hash);
  Head& head = heads_[slot_of(e.name, hash)];
  if (head.at < 0) ++names_;
  stored.next = head.at;
  head.at = at;
  head.hash = hash;
}

bool FormIndex::keep(StoredEntry& e, std::string_view text) {
  constexpr std::size_t kTextBlock = std::size_t{1} << kTextBits;
  if (text.size() > kTextBlock) return false;
  if (texts_.empty() || texts_.back().size() + text.size() > kTextBlock) {
    if (texts_.size() >= (std::size_t{1} << (32 - kTextBits))) return false;
    texts_.emplace_back();
    texts_.back().reserve(kTextBlock);
  }
  std::string& block = texts_.back();
  e.text = block.data() + block.size();  // (the block never grows past its room)
  e.text_size = static_cast<std::uint32_t>(text.size());
  block.append(text);
  text_bytes_ += text.size();
  return true;
}

void FormIndex::drop_texts() {
  std::vector<std::string>().swap(texts_);
  text_bytes_ = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    StoredEntry& e = entry(static_cast<std::int32_t>(i));
    e.text = nullptr;
  }
}

void FormIndex::clear() {
  std::vector<std::unique_ptr<StoredEntry[]>>().swap(blocks_);
  count_ = 0;
  std::vector<std::string>().swap(texts_);
  text_bytes_ = 0;
  std::vector<Head>().swap(heads_);
  names_ = 0;
  scanned_to = 0;
  tail_clean = true;
}

void extend_index(Diagnostics& diag, TextStream& stream, FormIndex& index) {
  if (!stream.seek(index.scanned_to)) diag.read_write_failure();
  entry_record record;
  // The scanner keeps nothing between calls but the position, so going on
  // from right after the last entry found reads the rest of the file exactly
  // as a scan from its start does, whatever stands at the old end (junk, an
  // unfinished entry).
  while (find_next_entry(diag, stream, record, nullptr, false)) {
    FormIndex::StoredEntry e;
    e.start_pos = record.start_pos;
    e.end_pos = stream.tell();
    e.name = record.name;
    e.paren_text = record.paren_text;
    index.add(e);
    index.scanned_to = stream.tell();
  }
  if (!stream.seek(index.scanned_to)) diag.read_write_failure();
  index.tail_clean = true;
  for (int c = stream.get(); c != kEof; c = stream.get()) {
    if (c != ' ' && c != '\t' && c != '\n') {
      index.tail_clean = false;
      break;
    }
  }
}

FormFileCache::FormFileCache(Platform& platform, Diagnostics& diag, PendingSorts& pending,
                             TextHash hash)
    : platform_(platform), diag_(diag), pending_(pending), hash_(hash) {
  diag_.set_before_failure([this] { settle(); });
}

FormFileCache::~FormFileCache() {
  stop_indexing_ahead();
  diag_.set_before_failure(nullptr);
  // A failure that is reported once the run has unwound (a read error, no
  // memory) finds what was filed handed on already.
  settle();
}

std::string_view FormFileCache::name(std::size_t form) const { return form_file_names()[form]; }

void FormFileCache::open(Slot& s, std::size_t form) {
  const std::string n(name(form));
  s.stream = open_form_file_for_filing(platform_, diag_, n);
  kept_texts_ -= s.index.text_bytes();
  s.index.clear();
  std::int64_t read_size = -1;
  // An index built ahead from the file as it still is (a cut at a Ctrl-Z
  // changes the size) is what a scan now would build.
  if (!take_ahead(form, read_size, s.index) || read_size != s.stream->known_size()) {
    s.index.clear();
    extend_index(diag_, *s.stream, s.index);
  }
  s.end = s.stream->known_size();
  s.verified = batch_;
}

void FormFileCache::close(Slot& s, std::size_t form) {
  if (!s.stream) return;
  std::unique_ptr<TextStream> stream = std::move(s.stream);
  kept_texts_ -= s.index.text_bytes();
  s.index.clear();
  if (!stream->close()) diag_.close_failure(name(form));
}

bool FormFileCache::changed_behind_our_back(Slot& s) {
  return s.stream->system_size() != s.stream->known_size();
}

FormFileCache::Slot& FormFileCache::use(std::size_t form) {
  Slot& s = slots_[form];
  // Someone else wrote to the file (or it cannot be asked): it is read
  // afresh, as a new open would.
  if (s.stream && s.verified < batch_ && changed_behind_our_back(s)) close(s, form);
  if (!s.stream) open(s, form);
  s.verified = std::max(s.verified, batch_);
  if (s.touched != batch_) {
    s.touched = batch_;
    touched_.push_back(form);
  }
  return s;
}

void FormFileCache::keep_text(FormIndex& index, FormIndex::StoredEntry& e, std::string_view text) {
  if (kept_texts_ + text.size() > text_budget_) return;
  if (index.keep(e, text)) kept_texts_ += text.size();
}

std::uint64_t FormFileCache::stored_hash(Slot& s, FormIndex::StoredEntry& e) {
  if (!e.hashed) {
    // Entries this run filed are hashed when filed, so this one is on disk.
    read_formula_text(diag_, text_, *s.stream, e.start_pos);
    normalize_formula(text_);
    e.formula_hash = hash_(text_);
    e.hashed = true;
    keep_text(s.index, e, text_);
  }
  return e.formula_hash;
}

std::string_view FormFileCache::stored_text(std::size_t form, FormIndex::StoredEntry& e) {
  Slot& s = slots_[form];
  if (e.text) return FormIndex::text(e);
  const std::int64_t at = e.start_pos;
  if (at >= s.stream->known_size()) {
    // Filed in this batch, with no room left to keep its text: it is handed
    // on now, to be read back.
    record_pending();
    write_out(form);
  }
  read_formula_text(diag_, text_, *s.stream, at);
  normalize_formula(text_);
  return std::string_view(text_);
}

void FormFileCache::prefetch(std::size_t form, std::uint64_t name_hash, bool entry) const {
  slots_[form].index.prefetch(name_hash, entry);
}

lookup_result FormFileCache::lookup(std::size_t form, const ReadyEntry& entry) {
  Slot& s = use(form);
  std::int32_t i = s.index.last_of(entry.name, entry.name_hash);
  if (i < 0) return lookup_result::not_found;
  // Two formula texts are equivalent exactly when their normalised forms are
  // equal; a hash match is confirmed on the stored text itself.
  while (i >= 0) {
    FormIndex::StoredEntry& e = s.index.entry(i);
    i = e.next;
    if (!(e.paren_text == entry.paren_text) || stored_hash(s, e) != entry.hash) continue;
    if (stored_text(form, e) == entry.text) return lookup_result::found_same;
  }
  return lookup_result::found_different;
}

void FormFileCache::append(std::size_t form, const ReadyEntry& entry) {
  Slot& s = use(form);
  if (!s.appended) {
    s.appended = true;
    appended_.push_back(form);
  }
  if (!s.listed && !s.new_in_batch) {
    s.listed = pending_.contains(name(form));  // by an earlier run
    if (!s.listed) {
      s.new_in_batch = true;
      new_names_.push_back(form);
    }
  }
  if (!s.index.tail_clean) {
    // What stands after the last entry could run into an entry written after
    // it: the entry is handed on at once and found by scanning on, as a scan
    // from the start finds it.
    s.pending.append(entry.copy);
    record_pending();
    write_out(form);
    if (s.stream) extend_index(diag_, *s.stream, s.index);
    return;
  }
  FormIndex::StoredEntry e;
  e.start_pos = s.end + static_cast<std::int64_t>(kCopyLead);
  e.end_pos = s.end + static_cast<std::int64_t>(entry.copy.size() - entry.brace_back);
  e.formula_hash = entry.stored_hash;
  e.hashed = true;
  e.name = entry.name;
  e.paren_text = entry.paren_text;
  if (entry.text_lent) {
    e.text = entry.stored_text.data();
    e.text_size = static_cast<std::uint32_t>(entry.stored_text.size());
  } else {
    keep_text(s.index, e, entry.stored_text);
  }
  s.index.add(e, entry.name_hash);
  s.pending.append(entry.copy);
  s.end += static_cast<std::int64_t>(entry.copy.size());
  s.index.scanned_to = s.end - static_cast<std::int64_t>(entry.brace_back);
  if (s.pending.size() >= kPendingLimit) {
    record_pending();
    write_out(form);
  }
}

const std::string* FormFileCache::lend_texts(std::string&& texts) {
  if (kept_texts_ + texts.capacity() > text_budget_) return nullptr;
  kept_texts_ += texts.capacity();
  lent_.push_back(std::make_unique<std::string>(std::move(texts)));
  return lent_.back().get();
}

void FormFileCache::record_pending() {
  if (new_names_.empty()) return;
  std::vector<std::string_view> names;
  for (std::size_t form : new_names_) names.push_back(name(form));
  pending_.record(names);
  for (std::size_t form : new_names_) {
    slots_[form].new_in_batch = false;
    slots_[form].listed = true;
  }
  new_names_.clear();
}

void FormFileCache::write_out(std::size_t form) {
  Slot& s = slots_[form];
  if (s.pending.empty() || !s.stream) return;
  // The file is opened for appending, so the text lands after whatever
  // another program may have added meanwhile; the next use notices that.
  const bool written = s.stream->write_bytes(s.pending) && s.stream->flush();
  s.pending.clear();  // (its room is kept for the next batch)
  if (!written) diag_.close_failure(name(form));
  s.end = s.stream->known_size();
}

void FormFileCache::end_batch() {
  record_pending();
  for (std::size_t form : touched_) write_out(form);
  if (companion_ && *companion_ && !(*companion_)->flush()) diag_.print_failure(Site());
  ++batch_;
  touched_.clear();
}

void FormFileCache::close_all(std::array<FiledIndex, kFormFileCount>* indexes) {
  stop_indexing_ahead();
  end_batch();
  // Every form file written to is put on stable storage, once, before the
  // sort renames any of them.
  for (std::size_t form : appended_) {
    Slot& s = slots_[form];
    const std::string n(name(form));
    if (s.stream) {
      if (!s.stream->sync()) diag_.close_failure(n);
    } else {
      sync_form_file(platform_, diag_, n);  // read afresh and not used since
    }
  }
  for (std::size_t form = 0; form < kFormFileCount; ++form) {
    Slot& s = slots_[form];
    if (indexes && s.stream) {
      // The sort needs names and places only.
      FiledIndex& filed = (*indexes)[form];
      filed.size = s.stream->known_size();
      kept_texts_ -= s.index.text_bytes();
      s.index.drop_texts();
      filed.index = std::move(s.index);
      s.index.clear();
    }
    close(s, form);
  }
  if (!appended_.empty() && !platform_.sync_directory()) diag_.directory_sync_failure();
}

void FormFileCache::start_indexing_ahead(int workers) {
  for (int i = 0; i < workers; ++i) {
    try {
      indexers_.emplace_back([this] { index_worker(); });
    } catch (const std::system_error&) {
      break;  // those started will do
    }
  }
}

void FormFileCache::index_ahead(std::size_t form) noexcept {
  try {
    {
      std::lock_guard<std::mutex> hold(ahead_mutex_);
      if (indexers_.empty() || stopping_ || ahead_[form].state != Ahead::State::none) return;
      queue_.push_back(form);
      ahead_[form].state = Ahead::State::queued;
    }
    ahead_changed_.notify_all();
  } catch (...) {
    // (Not asked for: the first use indexes the file itself.)
  }
}

void FormFileCache::index_worker() {
  QuietDiagnostics quiet(platform_);
  Diagnostics& diag = quiet.diag;
  std::unique_lock<std::mutex> hold(ahead_mutex_);
  for (;;) {
    ahead_changed_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::size_t form = queue_.front();
    queue_.pop_front();
    Ahead& a = ahead_[form];
    a.state = Ahead::State::building;
    hold.unlock();
    // Read only: a file that cannot be read (or is absent) is left to its
    // first use, which reports what there is to report.
    bool ok = false;
    std::int64_t size = -1;
    FormIndex index;
    try {
      auto stream = TextStream::open(platform_, std::string(name(form)), OpenMode::read);
      if (stream) {
        size = stream->known_size();
        extend_index(diag, *stream, index);
        ok = stream->close();
      }
    } catch (...) {
      ok = false;
    }
    hold.lock();
    a.ok = ok;
    a.size = size;
    a.index = std::move(index);
    a.state = Ahead::State::built;
    ahead_changed_.notify_all();
  }
}

bool FormFileCache::take_ahead(std::size_t form, std::int64_t& size, FormIndex& index) {
  std::unique_lock<std::mutex> hold(ahead_mutex_);
  Ahead& a = ahead_[form];
  if (a.state == Ahead::State::queued) {
    // Not begun: built here and now, as without the workers.
    if (auto it = std::find(queue_.begin(), queue_.end(), form); it != queue_.end())
      queue_.erase(it);
    a.state = Ahead::State::taken;
    return false;
  }
  if (a.state == Ahead::State::none || a.state == Ahead::State::taken) {
    a.state = Ahead::State::taken;
    return false;
  }
  ahead_changed_.wait(hold, [&] { return a.state == Ahead::State::built; });
  a.state = Ahead::State::taken;
  if (!a.ok) return false;
  size = a.size;
  index = std::move(a.index);
  a.index.clear();
  return true;
}

void FormFileCache::stop_indexing_ahead() {
  {
    std::lock_guard<std::mutex> hold(ahead_mutex_);
    stopping_ = true;
    queue_.clear();
  }
  ahead_changed_.notify_all();
  for (std::thread& t : indexers_) t.join();
  indexers_.clear();
}

void FormFileCache::settle() noexcept {
  try {
    std::vector<std::string_view> names;
    for (std::size_t form : new_names_) names.push_back(name(form));
    // Nothing goes to a file that the pending list could not be made to name.
    const bool listed = names.empty() || pending_.try_record(names);
    for (Slot& s : slots_) {
      if (s.pending.empty() || !s.stream || (s.new_in_batch && !listed)) continue;
      std::string bytes;
      bytes.swap(s.pending);
      if (s.stream->write_bytes(bytes)) s.stream->flush();
    }
    if (companion_ && *companion_) (*companion_)->flush();
  } catch (...) {
  }
}

}  // namespace tessera
