// The check's verdicts of one file, kept until its report is written (the
// collection is not held meanwhile, so a report that waits on its reader
// never keeps tessera out). A file of a million small entries is a million
// verdicts, so each takes a few bytes: the entry's name back to back with
// the others, its line as the step from the line before, and the errors of
// the few that have any kept aside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "language/messages.h"

namespace tessera::gallery {

class VerdictRecords {
 public:
  // One verdict more, after the ones added before (lines never go back).
  void add(std::string_view entry, int line, std::vector<language::Diagnostic> errors);
  bool empty() const { return bytes_.empty(); }
  void clear();

  // Calls `each(entry, line, errors)` for every verdict, in order.
  template <class Each>
  void for_each(Each&& each) const {
    std::size_t at = 0, errored = 0;
    int line = 0;
    while (at < bytes_.size()) {
      const std::size_t step = number(at);
      const std::size_t length = number(at);
      line += int(step >> 1);
      const std::string_view entry(bytes_.data() + at, length);
      at += length;
      each(entry, line, (step & 1) ? errors_[errored++] : kNoErrors);
    }
  }

 private:
  void put_number(std::size_t n);
  std::size_t number(std::size_t& at) const;
  static const std::vector<language::Diagnostic> kNoErrors;
  std::string bytes_;
  std::vector<std::vector<language::Diagnostic>> errors_;
  int last_line_ = 0;
};

}  // namespace tessera::gallery
