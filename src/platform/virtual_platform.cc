#include "platform/virtual_platform.h"

#include <algorithm>
#include <cstring>

namespace tessera {

const char* call_name(Call call) {
  static const char* const names[kCallKinds] = {
      "open",     "read",   "write", "seek", "size",   "truncate",
      "close",    "rename", "remove", "list", "console"};
  return names[static_cast<std::size_t>(call)];
}

class VirtualFile : public File {
 public:
  VirtualFile(VirtualPlatform& platform, std::string name,
              std::shared_ptr<std::string> data, OpenMode mode)
      : platform_(platform), name_(std::move(name)), data_(std::move(data)),
        mode_(mode) {
    ++platform_.open_files;
  }
  ~VirtualFile() override {
    if (!closed_) --platform_.open_files;
  }
  long read(char* buf, std::size_t n) override {
    if (mode_ == OpenMode::write) return fail_with(EBADF);
    if (platform_.should_fail(Call::read, name_)) return -1;
    if (offset_ >= data_->size()) return 0;
    std::size_t got = std::min(n, data_->size() - offset_);
    std::memcpy(buf, data_->data() + offset_, got);
    offset_ += got;
    return static_cast<long>(got);
  }
  bool write(const char* buf, std::size_t n) override {
    if (mode_ == OpenMode::read) return fail_with(EBADF) == 0;
    if (platform_.should_fail(Call::write, name_)) return false;
    if (mode_ == OpenMode::append_read) offset_ = data_->size();
    if (offset_ > data_->size()) data_->resize(offset_, '\0');
    data_->replace(offset_, std::min(n, data_->size() - offset_), buf, n);
    offset_ += n;
    return true;
  }
  bool seek(std::int64_t offset) override {
    if (platform_.should_fail(Call::seek, name_)) return false;
    offset_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::int64_t size() override {
    if (platform_.should_fail(Call::size, name_)) return -1;
    return static_cast<std::int64_t>(data_->size());
  }
  bool truncate(std::int64_t length) override {
    if (platform_.should_fail(Call::truncate, name_)) return false;
    data_->resize(static_cast<std::size_t>(length));
    return true;
  }
  bool close() override {
    closed_ = true;
    --platform_.open_files;
    return !platform_.should_fail(Call::close, name_);
  }

 private:
  long fail_with(int error) {
    platform_.errno_ = error;
    return -1;
  }
  VirtualPlatform& platform_;
  std::string name_;
  std::shared_ptr<std::string> data_;
  OpenMode mode_;
  std::size_t offset_ = 0;
  bool closed_ = false;
};

bool VirtualPlatform::should_fail(Call call, const std::string& what) {
  if (fail_only && *fail_only != call) return false;
  ++calls;
  ++calls_by_kind[static_cast<std::size_t>(call)];
  if (fail_at > 0 && (calls == fail_at || (fail_after && calls > fail_at))) {
    errno_ = failure_errno;
    if (failed_call.empty()) failed_call = std::string(call_name(call)) + " " + what;
    return true;
  }
  return false;
}

void VirtualPlatform::set_file(const std::string& name, std::string contents) {
  files_[name] = std::make_shared<std::string>(std::move(contents));
}

bool VirtualPlatform::exists(const std::string& name) const {
  return files_.count(name) != 0;
}

std::string VirtualPlatform::file(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? std::string() : *it->second;
}

std::vector<std::string> VirtualPlatform::file_names() const {
  std::vector<std::string> names;
  for (const auto& [name, data] : files_) names.push_back(name);
  return names;
}

std::unique_ptr<File> VirtualPlatform::open(const std::string& name,
                                            OpenMode mode) {
  if (should_fail(Call::open, name)) return nullptr;
  if (directories.count(name)) {
    errno_ = EISDIR;
    return nullptr;
  }
  if (auto it = open_errors.find(name); it != open_errors.end()) {
    errno_ = it->second;
    return nullptr;
  }
  auto it = files_.find(name);
  if (it == files_.end()) {
    if (mode == OpenMode::read) {
      errno_ = ENOENT;
      return nullptr;
    }
    it = files_.emplace(name, std::make_shared<std::string>()).first;
  } else if (mode == OpenMode::write) {
    it->second = std::make_shared<std::string>();
  }
  return std::make_unique<VirtualFile>(*this, name, it->second, mode);
}

bool VirtualPlatform::rename(const std::string& from, const std::string& to) {
  if (should_fail(Call::rename, from + " " + to)) return false;
  auto it = files_.find(from);
  if (it == files_.end()) {
    errno_ = ENOENT;
    return false;
  }
  auto data = it->second;
  files_.erase(it);
  files_[to] = std::move(data);
  return true;
}

bool VirtualPlatform::remove(const std::string& name) {
  if (should_fail(Call::remove, name)) return false;
  if (files_.erase(name) == 0) {
    errno_ = ENOENT;
    return false;
  }
  return true;
}

bool VirtualPlatform::list_files(std::string_view prefix, std::string_view suffix,
                                 std::vector<std::string>& names) {
  names.clear();
  if (should_fail(Call::list, std::string(prefix) + "*" + std::string(suffix)))
    return false;
  for (const auto& [name, data] : files_) {
    std::string_view n(name);
    if (n.find('/') != std::string_view::npos || n.starts_with(".")) continue;
    if (n.size() >= prefix.size() + suffix.size() && n.starts_with(prefix) &&
        n.ends_with(suffix))
      names.push_back(name);
  }
  return true;  // the map keeps names in byte order already
}

bool VirtualPlatform::console_write(ConsoleStream stream, const char* buf,
                                    std::size_t n) {
  if (should_fail(Call::console, stream == ConsoleStream::out ? "stdout" : "stderr"))
    return false;
  (stream == ConsoleStream::out ? out : err).append(buf, n);
  return true;
}

bool VirtualPlatform::console_is_utf8_terminal(ConsoleStream stream) {
  return console_is_terminal(stream) && utf8_terminal;
}

bool VirtualPlatform::console_is_terminal(ConsoleStream stream) {
  return stream == ConsoleStream::err && terminal;
}

std::string VirtualPlatform::error_text(int error_number) {
  // An error number outside the system's table has no text of its own.
  const char* text = std::strerror(error_number);
  std::string_view s = text ? text : "";
  if (s.empty() || s.starts_with("Unknown error")) return "Unknown error";
  return std::string(s);
}

}  // namespace tessera
