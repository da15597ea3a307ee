/*
 * Packs verdicts into one byte string that add() appends to and number() reads back in the same
 * order; only entries with errors take a slot in errors_.
 */
#include "gallery/verdict_records.h"

namespace tessera::gallery {

const std::vector<language::Diagnostic> VerdictRecords::kNoErrors;

void VerdictRecords::put_number(std::size_t n) {
  // Seven bits a byte, the high bit set on all but the last.
  while (n >= 0x80) {
    bytes_ += char(0x80 | (n & 0x7f));
    n >>= 7;
  }
  bytes_ += char(n);
}

std::size_t VerdictRecords::number(std::size_t& at) const {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes_[at++]);
    n |= std::size_t(b & 0x7f) << shift;
    if (b < 0x80) return n;
  }
}

void VerdictRecords::add(std::string_view entry, int line,
                         std::vector<language::Diagnostic> errors) {
  const bool errored = !errors.empty();
  put_number((std::size_t(line - last_line_) << 1) | (errored ? 1 : 0));
  put_number(entry.size());
  bytes_.append(entry);
  last_line_ = line;
  if (errored) errors_.push_back(std::move(errors));
}

void VerdictRecords::clear() {
  bytes_.clear();
  errors_.clear();
  last_line_ = 0;
}

}  // namespace tessera::gallery
