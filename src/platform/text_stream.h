// Buffered text streams in the DOS text convention, on every platform:
//  - reading drops every CR byte and stops at the first Ctrl-Z (0x1A), which
//    ends the readable contents;
//  - writing turns every line end into CR LF;
//  - positions are byte offsets into the file, so a position taken with
//    tell() and given back to seek() resumes at the same character.
// Character reads and writes are inline buffer operations; the platform's
// File is only called to refill or drain the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessera {

inline constexpr int kEof = -1;
inline constexpr unsigned char kCtrlZ = 0x1A;

// Thrown when the platform fails a read that a character read needed. The
// run turns it into the file read-or-write failure report.
struct StreamReadError {
  std::source_location site;
};

// The offset of a file's first Ctrl-Z when any byte but CR, LF and Ctrl-Z
// follows it (the file was put together from others, and text stands
// after the end its first part marked); -1 when not, -2 on a read error.
// Reads from the file's current offset.
std::int64_t text_after_ctrl_z(File& file);

class TextStream {
 public:
  // A file opened for reading that is no larger than this is read whole by
  // the first refill, so that every later seek in it stays in the buffer;
  // larger files and the other modes go through a 64 KiB buffer.
  static constexpr std::int64_t kWholeFileLimit = 16 * 1024 * 1024;
  // A seek that leaves the buffer is taken as a random access: the read
  // after it asks for this much, and each further read in sequence for
  // twice as much as the one before, up to the whole buffer.
  static constexpr std::size_t kRandomReadSize = 4096;

  // Opens a file as a text stream; null on failure (platform.last_error()
  // tells why). A file opened for appending and reading is first cut at its
  // first Ctrl-Z, since nothing after one could ever be read. Given
  // text_after_ctrl_z_at, a file that holds anything but CR, LF and Ctrl-Z
  // after its first Ctrl-Z is not cut: the open fails and the Ctrl-Z's
  // offset is stored there (else -1).
  static std::unique_ptr<TextStream> open(Platform& platform, const std::string& name,
                                          OpenMode mode,
                                          std::int64_t* text_after_ctrl_z_at = nullptr);
  // Creates a file that must not exist yet, for writing, with these
  // permission bits; null on failure.
  static std::unique_ptr<TextStream> create_new(Platform& platform, const std::string& name,
                                                std::uint32_t permissions);

  TextStream(std::unique_ptr<File> file, OpenMode mode, std::string name, std::int64_t size);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  // Writes what is still buffered and releases the file, ignoring failures
  // (as the end of a C program does for its open streams).
  ~TextStream();

  const std::string& name() const { return name_; }

  // Next character (0-255), or kEof at the end of the readable contents.
  int get() {
    for (;;) {
      if (r_ < end_) {
        unsigned char c = static_cast<unsigned char>(buf_[r_]);
        if (c > kCtrlZ || (c != '\r' && c != kCtrlZ)) {
          ++r_;
          return c;
        }
        if (c == '\r') {
          ++r_;
          continue;
        }
        return kEof;  // Ctrl-Z: stays put, so every later read ends here too
      }
      if (!refill()) return kEof;
    }
  }

  // A table of characters that a caller passes over in bulk; it must not
  // hold CR or Ctrl-Z, which get() never returns as they are.
  using CharSet = std::array<bool, 256>;
  // The characters that get() would return next, for as long as each is in
  // `plain`: as many of them as the buffer holds from the position on (so
  // the run may stop short at the buffer's end); empty at a character that
  // is not plain, or at the end. Nothing is consumed: skip() does that.
  std::string_view plain_run(const CharSet& plain) {
    if (r_ >= end_ && !refill()) return {};
    const char* from = buf_.data() + r_;
    const char* const end = buf_.data() + end_;
    const char* to = from;
    while (to < end && plain[static_cast<unsigned char>(*to)]) ++to;
    return std::string_view(from, static_cast<std::size_t>(to - from));
  }
  // Consumes n characters of the run plain_run() gave.
  void skip(std::size_t n) { r_ += n; }
  // Passes over every plain character from the position on.
  void skip_plain(const CharSet& plain) {
    for (std::string_view run = plain_run(plain); !run.empty(); run = plain_run(plain))
      skip(run.size());
  }

  // Position of the next character to be read (or written).
  std::int64_t tell() const { return writing_ ? wbase_ + wlen_ : base_ + r_; }
  bool seek(std::int64_t position);
  // Goes to the end of the file. A stream that is writing, or an appending
  // stream, knows where that is without asking the system; the size found
  // at the open is trusted (callers that must notice someone else's writes
  // compare known_size() with system_size()).
  bool seek_end();
  bool rewind() { return seek(0); }

  // Writes one character; a line end becomes CR LF.
  bool put(char c) {
    if (!writing_ && !begin_write()) return false;
    if (buf_.size() - wlen_ < 2 && !drain()) return false;
    if (c == '\n') buf_[wlen_++] = '\r';
    buf_[wlen_++] = c;
    return true;
  }
  bool write(std::string_view text);
  // Writes bytes as they are: text already in the file's convention (CR LF
  // line ends), such as an entry put together beforehand. An appending
  // stream hands them to the system at once (after what it has buffered), as
  // does any stream for a large piece.
  bool write_bytes(std::string_view bytes);
  // Hands everything buffered to the operating system.
  bool flush();
  // Flushes, then has the system put the file's contents on stable storage.
  bool sync();
  // What a failed write to this stream must add to its report (where the
  // formulas are now, what to do); empty for most streams.
  void set_failure_note(std::string note) { failure_note_ = std::move(note); }
  const std::string& failure_note() const { return failure_note_; }
  // Flushes and releases the file. The stream is unusable afterwards.
  bool close();
  bool is_open() const { return file_ != nullptr; }
  // The file's size as this stream knows it (what it found at the open plus
  // what it has written since), and as the system reports it now (-1 on
  // error). They differ when someone else changed the file.
  std::int64_t known_size() const { return size_; }
  std::int64_t system_size();
  // The file's raw bytes [at, at + n), when the read buffer holds them all
  // (as it does for a file read whole); none otherwise.
  std::optional<std::string_view> held_bytes(std::int64_t at, std::int64_t n) const;

 private:
  bool refill();
  bool begin_write();
  bool drain();

  std::unique_ptr<File> file_;
  OpenMode mode_;
  std::string name_;
  std::string failure_note_;
  // The buffer, left uncleared when it is made.
  struct Buffer {
    explicit Buffer(std::size_t n) : bytes(new char[n]), count(n) {}
    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return count; }
    char& operator[](std::size_t i) { return bytes[i]; }
    std::unique_ptr<char[]> bytes;
    std::size_t count;
  };
  Buffer buf_;
  // Reading: buf_[0, end_) holds the bytes at file offsets [base_, base_+end_).
  std::int64_t base_ = 0;
  std::size_t r_ = 0;
  std::size_t end_ = 0;
  std::size_t read_size_;  // what the next refill asks for
  bool random_reads_;      // false for a file that is read whole
  // Writing: buf_[0, wlen_) waits to be written at offset wbase_. An
  // appending stream starts its buffer with the last keep_ bytes it read,
  // which are in the file already (they are not written again), so that
  // once written the buffer reads back as the file's bytes from there on.
  bool writing_ = false;
  std::int64_t wbase_ = 0;
  std::size_t wlen_ = 0;
  std::size_t keep_ = 0;
  std::size_t drained_ = 0;   // bytes of buf_ that the last drain wrote
  std::int64_t size_;         // the file's size as far as this stream knows
  bool size_known_ = true;    // false once a write failed part way
  std::int64_t file_offset_;  // the File's own offset, -1 when unknown
};

}  // namespace tessera
