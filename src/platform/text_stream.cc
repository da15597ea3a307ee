#include "platform/text_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessera {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
// How much of what an appending stream read last, ending at the file's end,
// it keeps in front of what it writes.
constexpr std::size_t kKeepTail = 4096;
bool read_whole(OpenMode mode, std::int64_t size) {
  return mode == OpenMode::read && size >= 0 && size <= TextStream::kWholeFileLimit;
}
std::size_t buffer_size(OpenMode mode, std::int64_t size) {
  if (read_whole(mode, size))
    return static_cast<std::size_t>(size) + 1;  // + 1: the read that meets the end
  return kBufferSize;
}

// Finds the first Ctrl-Z of a file from its current offset; -1 when there
// is none, -2 on a read error. With `text_after`, it reads on to the end and
// says whether any byte but CR, LF and Ctrl-Z follows that first Ctrl-Z.
std::int64_t find_ctrl_z(File& file, bool* text_after = nullptr) {
  std::vector<char> chunk(kBufferSize);
  std::int64_t offset = 0;
  std::int64_t found = -1;
  if (text_after) *text_after = false;
  for (;;) {
    long n = file.read(chunk.data(), chunk.size());
    if (n < 0) return -2;
    if (n == 0) return found;
    const char* from = chunk.data();
    const char* end = chunk.data() + n;
    if (found < 0) {
      const void* hit = std::memchr(from, kCtrlZ, static_cast<std::size_t>(n));
      if (hit) {
        from = static_cast<const char*>(hit);
        found = offset + (from - chunk.data());
        if (!text_after) return found;
      }
    }
    if (found >= 0) {
      for (; from < end; ++from)
        if (*from != '\r' && *from != '\n' && static_cast<unsigned char>(*from) != kCtrlZ) {
          *text_after = true;
          return found;
        }
    }
    offset += n;
  }
}
}  // namespace

std::int64_t text_after_ctrl_z(File& file) {
  bool text_after = false;
  std::int64_t at = find_ctrl_z(file, &text_after);
  if (at == -2) return -2;
  return text_after ? at : -1;
}

std::unique_ptr<TextStream> TextStream::open(Platform& platform, const std::string& name,
                                             OpenMode mode, std::int64_t* text_after_ctrl_z_at) {
  if (text_after_ctrl_z_at) *text_after_ctrl_z_at = -1;
  std::unique_ptr<File> file = platform.open(name, mode);
  if (!file) return nullptr;
  std::int64_t size = file->size();
  if (size < 0) {
    file->close();
    return nullptr;
  }
  if (mode == OpenMode::append_read && size > 0) {
    bool text_after = false;
    std::int64_t cut = find_ctrl_z(*file, text_after_ctrl_z_at ? &text_after : nullptr);
    if (text_after) {
      // Nothing is cut: the text after the Ctrl-Z is somebody's.
      *text_after_ctrl_z_at = cut;
      file->close();
      return nullptr;
    }
    if (cut == -2 || (cut >= 0 && !file->truncate(cut)) || !file->seek(0)) {
      file->close();
      return nullptr;
    }
    if (cut >= 0) size = cut;
  }
  return std::make_unique<TextStream>(std::move(file), mode, name, size);
}

std::unique_ptr<TextStream> TextStream::create_new(Platform& platform, const std::string& name,
                                                   std::uint32_t permissions) {
  std::unique_ptr<File> file = platform.create_new(name, permissions);
  if (!file) return nullptr;
  return std::make_unique<TextStream>(std::move(file), OpenMode::write, name, 0);
}

TextStream::TextStream(std::unique_ptr<File> file, OpenMode mode, std::string name,
                       std::int64_t size)
    : file_(std::move(file)),
      mode_(mode),
      name_(std::move(name)),
      buf_(buffer_size(mode, size)),
      read_size_(buf_.size()),
      random_reads_(!read_whole(mode, size)),
      size_(size),
      file_offset_(0) {}

TextStream::~TextStream() {
  if (file_) {
    flush();
    file_->close();
  }
}

bool TextStream::refill() {
  if (writing_) {
    std::int64_t pos = tell();
    if (!flush()) throw StreamReadError{std::source_location::current()};
    if (writing_) {
      writing_ = false;
      base_ = pos;
      r_ = end_ = 0;
    }
  }
  std::int64_t pos = base_ + static_cast<std::int64_t>(end_);
  if (mode_ == OpenMode::append_read && size_known_ && pos == size_) {
    // An appending stream knows where its file ends.
    r_ = end_;
    return false;
  }
  if (file_offset_ != pos) {
    if (!file_->seek(pos)) throw StreamReadError{std::source_location::current()};
    file_offset_ = pos;
  }
  long n = file_->read(buf_.data(), read_size_);
  if (n < 0) throw StreamReadError{std::source_location::current()};
  read_size_ = std::min(read_size_ * 2, buf_.size());
  if (n == 0) {
    // At the end: what the buffer holds stays valid for later seeks.
    r_ = end_;
    return false;
  }
  base_ = pos;
  r_ = 0;
  end_ = static_cast<std::size_t>(n);
  file_offset_ = pos + n;
  return true;
}

bool TextStream::seek(std::int64_t position) {
  if (!file_ || position < 0) return false;
  // A flushed appending stream reads on from what it wrote; any other stream
  // that was writing starts afresh at the position.
  if (writing_ && !flush()) return false;
  if (writing_) {
    writing_ = false;
    end_ = r_ = 0;
    base_ = position;
  } else if (position >= base_ && position <= base_ + static_cast<std::int64_t>(end_)) {
    r_ = static_cast<std::size_t>(position - base_);
    return true;
  }
  if (!file_->seek(position)) return false;
  file_offset_ = position;
  base_ = position;
  r_ = end_ = 0;
  // A random access: the next read asks for little. (A file opened for
  // reading and read whole keeps its one whole read.)
  if (random_reads_) read_size_ = kRandomReadSize;
  return true;
}

std::int64_t TextStream::system_size() {
  if (!file_) return -1;
  // Asked by going to the end, which the next read from the system would
  // have to leave anyway.
  file_offset_ = file_->seek_end();
  return file_offset_;
}

std::optional<std::string_view> TextStream::held_bytes(std::int64_t at, std::int64_t n) const {
  if (writing_ || at < base_ || n < 0 || at + n > base_ + static_cast<std::int64_t>(end_))
    return std::nullopt;
  return std::string_view(buf_.data() + (at - base_), static_cast<std::size_t>(n));
}

bool TextStream::seek_end() {
  if (!file_) return false;
  if (size_known_ && writing_) return true;  // further writes land at the end
  if (size_known_ && mode_ == OpenMode::append_read) {
    if (size_ >= base_ && size_ <= base_ + static_cast<std::int64_t>(end_)) {
      r_ = static_cast<std::size_t>(size_ - base_);
    } else {
      base_ = size_;  // a read from here positions the file first
      r_ = end_ = 0;
    }
    return true;
  }
  if (writing_ && !flush()) return false;
  std::int64_t size = file_->size();
  if (size < 0) return false;
  size_ = size;
  if (writing_) return true;  // further writes land at the end as it is
  return seek(size);
}

bool TextStream::begin_write() {
  if (!file_) return false;
  // Appending streams write at the end whatever was read; a stream opened
  // for writing goes on where it stands.
  keep_ = 0;
  if (mode_ == OpenMode::append_read) {
    wbase_ = size_;
    if (end_ > 0 && base_ + static_cast<std::int64_t>(end_) == size_) {
      // What was read last ends where the writing starts: its tail goes in
      // front, so a read of the file from a little before the old end can be
      // served from the buffer once the new text is written.
      keep_ = std::min(end_, kKeepTail);
      std::memmove(buf_.data(), buf_.data() + (end_ - keep_), keep_);
      wbase_ -= static_cast<std::int64_t>(keep_);
    }
  } else {
    wbase_ = base_ + r_;
    if (file_offset_ != wbase_) {
      if (!file_->seek(wbase_)) return false;
      file_offset_ = wbase_;
    }
  }
  writing_ = true;
  wlen_ = keep_;
  drained_ = 0;
  end_ = r_ = 0;
  return true;
}

bool TextStream::drain() {
  if (wlen_ == 0) return true;
  if (wlen_ > keep_ && !file_->write(buf_.data() + keep_, wlen_ - keep_)) {
    wlen_ = keep_ = drained_ = 0;
    file_offset_ = -1;
    size_known_ = false;  // some of it may have been written
    return false;
  }
  drained_ = wlen_;
  keep_ = 0;
  wbase_ += static_cast<std::int64_t>(wlen_);
  if (wbase_ > size_) size_ = wbase_;
  file_offset_ = mode_ == OpenMode::append_read ? -1 : wbase_;
  wlen_ = 0;
  return true;
}

bool TextStream::write(std::string_view text) {
  for (char c : text)
    if (!put(c)) return false;
  return true;
}

bool TextStream::write_bytes(std::string_view bytes) {
  if (!file_) return false;
  if (mode_ == OpenMode::append_read) {
    // Ready bytes need no buffer: they are appended at once, after what the
    // stream holds buffered.
    if (writing_ && !flush()) return false;
    if (!file_->write(bytes.data(), bytes.size())) {
      file_offset_ = -1;
      size_known_ = false;  // some of it may have been written
      return false;
    }
    size_ += static_cast<std::int64_t>(bytes.size());
    file_offset_ = -1;
    base_ = size_;  // what is read next is read from the file
    r_ = end_ = 0;
    return true;
  }
  if (!writing_ && !begin_write()) return false;
  if (bytes.size() >= buf_.size() / 4) {
    // A large piece goes out as it is, after what is buffered.
    if (!drain()) return false;
    if (!file_->write(bytes.data(), bytes.size())) {
      file_offset_ = -1;
      size_known_ = false;
      return false;
    }
    wbase_ += static_cast<std::int64_t>(bytes.size());
    if (wbase_ > size_) size_ = wbase_;
    file_offset_ = wbase_;
    drained_ = 0;
    return true;
  }
  while (!bytes.empty()) {
    if (wlen_ == buf_.size() && !drain()) return false;
    const std::size_t n = std::min(bytes.size(), buf_.size() - wlen_);
    std::memcpy(buf_.data() + wlen_, bytes.data(), n);
    wlen_ += n;
    bytes.remove_prefix(n);
  }
  return true;
}

bool TextStream::flush() {
  if (!file_) return false;
  if (!writing_) return true;
  if (!drain()) return false;
  if (mode_ == OpenMode::append_read) {
    // What was written last is what the file holds just before its end:
    // it stays in the buffer for reading, positioned at the end.
    writing_ = false;
    end_ = r_ = drained_;
    base_ = wbase_ - static_cast<std::int64_t>(drained_);
    drained_ = 0;
  }
  return true;
}

bool TextStream::sync() {
  if (!flush()) return false;
  return file_->sync();
}

bool TextStream::close() {
  if (!file_) return false;
  bool ok = flush();
  ok = file_->close() && ok;
  file_.reset();
  return ok;
}

}  // namespace tessera
