// A File whose bytes live in memory: what a worker thread reads a file into
// and writes an entry's text to before the main thread hands it on, so that
// the very same stream code reads and writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace tessera {

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string bytes = {}) : bytes_(std::move(bytes)) {}
  long read(char* buf, std::size_t n) override;
  bool write(const char* buf, std::size_t n) override;
  bool seek(std::int64_t offset) override;
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
  bool truncate(std::int64_t length) override;
  bool sync() override { return true; }
  bool close() override { return true; }

  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace tessera
