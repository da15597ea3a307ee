// Helpers for the formula subsystem's unit tests: files on a virtual
// platform, a Diagnostics that reports into it, and the records of a scan.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formula/entry_scanner.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/text_stream.h"
#include "platform/virtual_platform.h"

namespace tessera::formula_test {

// What a test compares of one found entry.
struct Found {
  std::string name;
  std::string paren;
  std::int64_t start = 0;
  friend bool operator==(const Found&, const Found&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{\"" << f.name << "\", \"" << f.paren << "\", " << f.start << "}";
  }
};

inline ShortText short_text(std::string_view s) {
  ShortText t;
  t.assign(s);
  return t;
}

class Workbench {
 public:
  VirtualPlatform platform;
  Console console{platform};
  Diagnostics diag{platform, console};

  // Puts the bytes in a file and opens it for reading; the stream lives as
  // long as the workbench.
  TextStream& open(const std::string& name, std::string contents, OpenMode mode = OpenMode::read) {
    platform.set_file(name, std::move(contents));
    streams_.push_back(TextStream::open(platform, name, mode));
    if (!streams_.back()) throw std::runtime_error("cannot open " + name);
    return *streams_.back();
  }

  // Makes the nth call of this kind from now on fail.
  void fail_nth(Call call, std::int64_t n = 1) {
    platform.fail_only = call;
    platform.calls = 0;
    platform.fail_at = n;
  }

  // Everything the program wrote to standard error so far.
  std::string err() {
    console.flush_all();
    return platform.err;
  }

  // Every entry that repeated calls find, until the first 0.
  std::vector<Found> scan_all(TextStream& stream, const ShortText* wanted, bool par_mode) {
    std::vector<Found> found;
    entry_record record;
    while (find_next_entry(diag, stream, record, wanted, par_mode)) {
      found.push_back({std::string(record.name.view()), std::string(record.paren_text.view()),
                       record.start_pos});
      if (found.size() > 100000) break;  // a scanner that never ends
    }
    return found;
  }
  std::vector<Found> scan_all(const std::string& contents, bool par_mode = false,
                              const ShortText* wanted = nullptr) {
    return scan_all(open("in.frm", contents), wanted, par_mode);
  }

 private:
  std::vector<std::unique_ptr<TextStream>> streams_;
};

}  // namespace tessera::formula_test
