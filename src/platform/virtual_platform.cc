/*
 * Keeps files as named byte strings in maps and answers file, directory, lock and console calls
 * from them, all under one recursive mutex. Fallible calls go through should_fail, which numbers
 * them and can fail them on demand; most do so before they change anything. An open file holds a
 * shared pointer to its bytes, not the name, so it goes on working when the name is renamed,
 * removed or given new contents. Directories, links, types and permission bits are kept in
 * separate maps keyed by name, which rename and remove must keep in step with the files.
 * Successful changes are noted in the trace when tracing is on.
 */
#include "platform/virtual_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/error_text.h"

namespace tessera {
namespace {
// The error number of the last failed call, for each thread that calls.
thread_local int t_last_error = 0;
}  // namespace

// The number belongs to the thread, not to the platform object: two platforms used on one thread
// share it. A call that succeeds leaves it as it was, so it means something only right after a
// failure.
int VirtualPlatform::last_error() { return t_last_error; }
void VirtualPlatform::set_error(int error) { t_last_error = error; }

// The table is indexed by the enum's value, so its order must be that of Call. A new kind needs a
// larger kCallKinds and its name at the same position; a missing entry would be a null pointer.
const char* call_name(Call call) {
  static const char* const names[kCallKinds] = {"open",     "read",  "write",  "seek",   "size",
                                                "truncate", "close", "rename", "remove", "list",
                                                "console",  "sync",  "status", "lock"};
  return names[static_cast<std::size_t>(call)];
}

// An open file with its own offset. Several can share the bytes of one name, and each sees what
// the others write. It refers to the platform without owning it, so the platform must outlive it.
class VirtualFile : public File {
 public:
  VirtualFile(VirtualPlatform& platform, std::string name, std::shared_ptr<std::string> data,
              OpenMode mode)
      : platform_(platform), name_(std::move(name)), data_(std::move(data)), mode_(mode) {
    // The platform's open calls construct the file while they already hold this mutex, which works
    // because it is recursive.
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    ++platform_.open_files;
  }
  ~VirtualFile() override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    // A closed file was counted out by close() already; only one dropped without closing is
    // counted out here.
    if (!closed_) --platform_.open_files;
  }
  long read(char* buf, std::size_t n) override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    // Refused before should_fail, so a read of a file opened for writing takes no number in the
    // failure count.
    if (mode_ == OpenMode::write) return fail_with(EBADF);
    if (platform_.should_fail(Call::read, name_)) return -1;
    // At or past the end there is nothing to read. The test also keeps the subtraction below from
    // wrapping around when a seek or a truncation has left the offset beyond the data.
    if (offset_ >= data_->size()) return 0;
    // With "abc", offset 2 and n 8 this is min(8, 1), so one byte is read.
    std::size_t got = std::min(n, data_->size() - offset_);
    std::memcpy(buf, data_->data() + offset_, got);
    offset_ += got;
    return static_cast<long>(got);
  }
  bool write(const char* buf, std::size_t n) override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    // fail_with returns -1, so the comparison with 0 turns it into the false this method has to
    // return.
    if (mode_ == OpenMode::read) return fail_with(EBADF) == 0;
    if (platform_.should_fail(Call::write, name_)) return false;
    if (platform_.tracing_writes) platform_.note("write " + name_);
    // In append mode each write goes to the current end, whatever an earlier seek or another open
    // file of the same data did.
    if (mode_ == OpenMode::append_read) offset_ = data_->size();
    // A write beyond the end fills the gap with zero bytes: "abc" with offset 5 becomes five bytes
    // long before the new ones are added.
    if (offset_ > data_->size()) data_->resize(offset_, '\0');
    // Only the bytes that exist are replaced, and the string grows by the rest. Writing 3 bytes at
    // offset 4 of a 6-byte file replaces min(3, 2) = 2 bytes and leaves 7. At the very end nothing
    // is replaced and the bytes are appended.
    data_->replace(offset_, std::min(n, data_->size() - offset_), buf, n);
    offset_ += n;
    return true;
  }
  bool seek(std::int64_t offset) override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    if (platform_.should_fail(Call::seek, name_)) return false;
    // The offset is not compared with the size: past the end, reads return 0 and a write fills the
    // gap.
    offset_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::int64_t size() override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    if (platform_.should_fail(Call::size, name_)) return -1;
    return static_cast<std::int64_t>(data_->size());
  }
  std::int64_t seek_end() override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    // One call, counted as the size it asks for.
    if (platform_.should_fail(Call::size, name_)) return -1;
    // Size and move happen under one hold of the mutex, so no write by another thread can come
    // between them.
    offset_ = data_->size();
    return static_cast<std::int64_t>(offset_);
  }
  bool truncate(std::int64_t length) override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    if (platform_.should_fail(Call::truncate, name_)) return false;
    // A greater length extends the data with zero bytes. The offset stays where it was, even if it
    // now lies beyond the end.
    data_->resize(static_cast<std::size_t>(length));
    return true;
  }
  bool sync() override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    if (platform_.should_fail(Call::sync, name_)) return false;
    // Noted only after the injected failure has been ruled out, so the trace holds the syncs that
    // succeeded.
    platform_.note("sync " + name_);
    return true;
  }
  bool close() override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    // Done before should_fail: a close that is made to fail still gives the file up, and the
    // destructor does not count it out again.
    closed_ = true;
    --platform_.open_files;
    return !platform_.should_fail(Call::close, name_);
  }

 private:
  long fail_with(int error) {
    platform_.set_error(error);
    return -1;
  }
  VirtualPlatform& platform_;
  std::string name_;
  std::shared_ptr<std::string> data_;
  OpenMode mode_;
  std::size_t offset_ = 0;
  bool closed_ = false;
};

// The hold lasts as long as the object. Whether it may be taken is decided by lock_directory
// before it constructs one.
class VirtualDirectoryLock : public DirectoryLock {
 public:
  explicit VirtualDirectoryLock(VirtualPlatform& platform) : platform_(platform) {
    ++platform_.locks_held;
  }
  ~VirtualDirectoryLock() override { --platform_.locks_held; }

 private:
  VirtualPlatform& platform_;
};

// A hold taken through lock_directory_at.
class VirtualPathLock : public DirectoryLock {
 public:
  // Takes no lock of its own, since lock_directory_at holds the mutex from its last check until
  // the hold is entered here.
  VirtualPathLock(VirtualPlatform& platform, std::string path, LockMode mode)
      : platform_(platform), path_(std::move(path)), mode_(mode) {
    ++holds()[path_];
  }
  ~VirtualPathLock() override {
    std::lock_guard<std::recursive_mutex> hold(platform_.mutex_);
    // The entry must go when the count reaches 0, because held_elsewhere asks only whether the
    // path is present. With two shared holds the first release leaves 1, the second removes the
    // path.
    if (--holds()[path_] == 0) holds().erase(path_);
  }

 private:
  // The mode is fixed at construction, so a release finds the same map the hold was entered in.
  std::map<std::string, int>& holds() {
    return mode_ == LockMode::shared ? platform_.shared_holds : platform_.exclusive_holds;
  }
  VirtualPlatform& platform_;
  std::string path_;
  LockMode mode_;
};

// The one place where failures are injected. It counts the call, and on a failure sets the error
// number, so a caller only has to return its own failure value.
bool VirtualPlatform::should_fail(Call call, const std::string& what) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // Calls of other kinds leave before the counting and appear in neither calls nor calls_by_kind.
  if (fail_only && *fail_only != call) return false;
  ++calls;
  ++calls_by_kind[static_cast<std::size_t>(call)];
  // A fail_at of 0 injects nothing. With fail_at 2 only the second call fails; with fail_after as
  // well, calls 2, 3, 4 and so on fail.
  if (fail_at > 0 && (calls == fail_at || (fail_after && calls > fail_at))) {
    set_error(failure_errno);
    // Keeps the first failure, so later ones under fail_after do not hide where the trouble began.
    if (failed_call.empty()) failed_call = std::string(call_name(call)) + " " + what;
    return true;
  }
  return false;
}

void VirtualPlatform::set_file(const std::string& name, std::string contents) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // A new string rather than an assignment into the old one: files already open keep the bytes
  // they were opened with.
  files_[name] = std::make_shared<std::string>(std::move(contents));
}

bool VirtualPlatform::exists(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return files_.count(name) != 0;
}

std::string VirtualPlatform::file(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : *it->second;
}

std::vector<std::string> VirtualPlatform::file_names() const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, data] : files_) names.push_back(name);
  return names;
}

std::string VirtualPlatform::stored(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // An exact match wins over names that differ in case, and spares the search through the files.
  if (!ignore_case || files_.count(name)) return name;
  // Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, must match exactly.
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string folded = fold(name);
  for (const auto& [n, data] : files_)
    if (fold(n) == folded) return n;
  // With no match the name comes back unchanged, so callers can look it up or create it without a
  // special case.
  return name;
}

// The order of the checks decides which error is seen: an injected failure, then a directory, then
// a preset open error, and only then whether the file exists.
std::unique_ptr<File> VirtualPlatform::open(const std::string& given, OpenMode mode) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::open, given)) return nullptr;
  const std::string name = stored(given);
  if (directories.count(name)) {
    set_error(EISDIR);
    return nullptr;
  }
  if (auto it = open_errors.find(name); it != open_errors.end()) {
    set_error(it->second);
    return nullptr;
  }
  auto it = files_.find(name);
  if (it == files_.end()) {
    if (mode == OpenMode::read) {
      set_error(ENOENT);
      return nullptr;
    }
    // Any mode but read creates a missing file, and only a real creation is noted in the trace.
    it = files_.emplace(name, std::make_shared<std::string>()).first;
    note("create " + name);
  } else if (mode == OpenMode::write) {
    // Emptying puts a fresh string under the name, so a file opened earlier still reads the old
    // bytes.
    it->second = std::make_shared<std::string>();
  }
  return std::make_unique<VirtualFile>(*this, name, it->second, mode);
}

std::unique_ptr<File> VirtualPlatform::create_exclusive(const std::string& name) {
  return create_new(name, 0644);
}

std::unique_ptr<File> VirtualPlatform::create_new(const std::string& name, std::uint32_t bits) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::open, name)) return nullptr;
  // A name is taken when it is a directory, a file in whatever case it is stored, or has an entry
  // in types, such as a link without contents.
  if (directories.count(name) || files_.count(stored(name)) || types.count(name)) {
    set_error(EEXIST);
    return nullptr;
  }
  if (auto it = open_errors.find(name); it != open_errors.end()) {
    set_error(it->second);
    return nullptr;
  }
  auto it = files_.emplace(name, std::make_shared<std::string>()).first;
  // A name without an entry has the bits 0644, so these are stored by dropping the entry. That
  // also clears bits left over from earlier use of the name.
  if (bits == 0644)
    permissions.erase(name);
  else
    permissions[name] = bits;
  note("create " + name);
  return std::make_unique<VirtualFile>(*this, name, it->second, OpenMode::write);
}

bool VirtualPlatform::file_status(const std::string& given, FileStatus& status) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::status, given)) return false;
  const std::string name = stored(given);
  const auto type = types.find(name);
  // A name exists when any of the three containers knows it.
  if (!files_.count(name) && !directories.count(name) && type == types.end()) {
    set_error(ENOENT);
    return false;
  }
  // A name in links is reported as a link while its type may still be regular, which is how a file
  // with other hard links appears.
  status.is_link =
      links.count(name) != 0 || (type != types.end() && type->second == FileType::link);
  // A directory entry takes precedence over an entry in types.
  status.type = directories.count(name) ? FileType::directory
                : type != types.end()   ? type->second
                                        : FileType::regular;
  auto bits = permissions.find(name);
  status.permissions = bits == permissions.end() ? 0644 : bits->second;
  auto data = files_.find(name);
  status.size = data == files_.end() ? 0 : static_cast<std::int64_t>(data->second->size());
  return true;
}

bool VirtualPlatform::sync_directory() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // Shares the kind sync with the files' own sync, so fail_only set to sync numbers both.
  if (should_fail(Call::sync, ".")) return false;
  note("sync .");
  return true;
}

LockResult VirtualPlatform::lock_directory(std::unique_ptr<DirectoryLock>& lock) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::lock, ".")) return LockResult::failed;
  // This lock is exclusive: a hold on "." taken through lock_directory_at makes it busy too, even
  // a shared one.
  if (directory_busy || locks_held > 0 || held_elsewhere(".", LockMode::exclusive))
    return LockResult::busy;
  lock = std::make_unique<VirtualDirectoryLock>(*this);
  return LockResult::held;
}

bool VirtualPlatform::held_elsewhere(const std::string& path, LockMode mode) {
  const bool here = path == "." || path == "./";
  if (busy_directories.count(path) || exclusive_holds.count(path) ||
      (here && (directory_busy || locks_held > 0)))
    return true;
  // A shared hold stands in the way of an exclusive request only, so any number of shared holds
  // can exist together.
  return mode == LockMode::exclusive && shared_holds.count(path);
}

LockResult VirtualPlatform::lock_directory_at(const std::string& path, LockMode mode, bool wait,
                                              std::unique_ptr<DirectoryLock>& lock) {
  std::unique_lock<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::lock, path)) return LockResult::failed;
  // The current directory always exists and needs no entry in directories.
  if (path != "." && path != "./" && !directories.count(path)) {
    set_error(files_.count(path) ? ENOTDIR : ENOENT);
    return LockResult::failed;
  }
  if (held_elsewhere(path, mode)) {
    // Busy is an answer and not a failure, so the error number is left alone.
    if (!wait) return LockResult::busy;
    if (on_lock_wait) {
      // The other holder runs without this platform's lock, as another
      // process would.
      hold.unlock();
      on_lock_wait(path);
      // Taken again before the holds are looked at, since the callback may have changed them.
      hold.lock();
    }
    // Asked once more and not in a loop, so a directory that nobody frees ends in EDEADLK.
    if (held_elsewhere(path, mode)) {
      set_error(EDEADLK);
      return LockResult::failed;
    }
  }
  lock = std::make_unique<VirtualPathLock>(*this, path, mode);
  return LockResult::held;
}

bool VirtualPlatform::rename(const std::string& given_from, const std::string& given_to) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::rename, given_from + " " + given_to)) return false;
  // The old name is looked up in any case, the new one is used as given. Changing "_a.frm" to
  // "_A.frm" where case is ignored finds the same stored file for both, hence the test against
  // from below: erasing it would lose the contents.
  const std::string from = stored(given_from);
  // Onto a file of that name in other letter case where case is ignored;
  // the new name is the one given.
  if (const std::string old = stored(given_to); old != given_to && old != from) files_.erase(old);
  const std::string& to = given_to;
  auto it = files_.find(from);
  if (it == files_.end()) {
    set_error(ENOENT);
    return false;
  }
  // Copied before the erase, which invalidates the iterator. Files that are open keep sharing
  // these bytes under the new name.
  auto data = it->second;
  files_.erase(it);
  files_[to] = std::move(data);
  // The name goes with the file: its bits and its being a link.
  permissions.erase(to);
  // The replaced file's bits are gone by now, so a source without an entry gives the new name
  // 0644, while one with 0640 hands that on.
  if (auto bits = permissions.find(from); bits != permissions.end()) {
    permissions[to] = bits->second;
    permissions.erase(bits);
  }
  links.erase(to);
  // erase returns how many entries it removed, so the new name becomes a link only if the old one
  // was.
  if (links.erase(from)) links.insert(to);
  types.erase(to);  // a link under the new name is replaced, not followed
  note("rename " + from + " " + to);
  return true;
}

bool VirtualPlatform::remove(const std::string& given) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (should_fail(Call::remove, given)) return false;
  const std::string name = stored(given);
  // The erase runs first; a name without contents still counts as removed when types knows it, as
  // with a link.
  if (files_.erase(name) == 0 && !types.count(name)) {
    set_error(ENOENT);
    return false;
  }
  permissions.erase(name);
  links.erase(name);
  types.erase(name);
  note("remove " + name);
  return true;
}

bool VirtualPlatform::list_files(std::string_view prefix, std::string_view suffix,
                                 std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  names.clear();
  if (should_fail(Call::list, std::string(prefix) + "*" + std::string(suffix))) return false;
  for (const auto& [name, data] : files_) {
    std::string_view n(name);
    // Only names of the current directory are listed: none with a directory part and none that is
    // hidden.
    if (n.find('/') != std::string_view::npos || n.starts_with(".")) continue;
    // The length test keeps prefix and suffix from overlapping: "ab.c" starts with "ab" and ends
    // with "b.c", but has 4 bytes where 5 are needed.
    if (n.size() >= prefix.size() + suffix.size() && n.starts_with(prefix) && n.ends_with(suffix))
      names.push_back(name);
  }
  return true;  // the map keeps names in byte order already
}

namespace {

// The part of a name below a directory's prefix when it is directly in
// that directory and not hidden; empty otherwise.
std::string_view directly_in(std::string_view name, std::string_view prefix) {
  // With the prefix "site/", "site/a.html" gives "a.html", while "site/x/b" and "site/.b" give
  // nothing. The result points into the given name and is valid only as long as that is.
  if (!name.starts_with(prefix)) return {};
  name.remove_prefix(prefix.size());
  if (name.find('/') != std::string_view::npos || name.starts_with(".")) return {};
  return name;
}

}  // namespace

bool VirtualPlatform::listable(const std::string& path, std::string& prefix) {
  if (should_fail(Call::list, path)) return false;
  // "." is the current directory, where the names have no directory part.
  const bool here = path == "." || path == "./";
  if (!here && !directories.count(path)) {
    set_error(ENOTDIR);
    return false;
  }
  // Joins with exactly one slash: "site" gives "site/", and "." gives an empty prefix, which each
  // name starts with.
  prefix = here ? "" : path.ends_with("/") ? path : path + "/";
  return true;
}

bool VirtualPlatform::directory_files(const std::string& path, std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  names.clear();
  std::string prefix;
  if (!listable(path, prefix)) return false;
  for (const auto& [name, data] : files_) {
    std::string_view n = directly_in(name, prefix);
    // A name that is both a file and in directories is treated as a directory and left out here.
    if (n.empty() || directories.count(name)) continue;
    names.emplace_back(n);
  }
  return true;  // the map keeps names in byte order already
}

bool VirtualPlatform::directory_subdirectories(const std::string& path,
                                               std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  names.clear();
  std::string prefix;
  if (!listable(path, prefix)) return false;
  // Only names entered in directories are found; a file "site/x/b" alone does not make "site/x" a
  // subdirectory.
  for (const std::string& name : directories) {
    std::string_view n = directly_in(name, prefix);
    if (!n.empty()) names.emplace_back(n);
  }
  return true;  // the set keeps names in byte order already
}

bool VirtualPlatform::console_write(ConsoleStream stream, const char* buf, std::size_t n) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // The failure comes before the append, so a write reaches the stream whole or not at all.
  if (should_fail(Call::console, stream == ConsoleStream::out ? "stdout" : "stderr")) return false;
  (stream == ConsoleStream::out ? out : err).append(buf, n);
  return true;
}

bool VirtualPlatform::console_is_utf8_terminal(ConsoleStream stream) {
  // Both flags are needed, and standard output never qualifies, because console_is_terminal
  // answers true for standard error only.
  return console_is_terminal(stream) && utf8_terminal;
}

bool VirtualPlatform::console_is_terminal(ConsoleStream stream) {
  return stream == ConsoleStream::err && terminal;
}

std::string VirtualPlatform::error_text(int error_number) {
  return system_error_text(error_number);
}

}  // namespace tessera
