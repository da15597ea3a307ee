// What one sorting run counted: the console's closing summary and the run
// block of tessera.sum both show these, and the numbers they derive.
#pragma once

#include <cstdint>

namespace tessera {

struct RunTotals {
  std::int32_t files_analyzed = 0;
  std::int32_t entries_looked_at = 0;
  std::int32_t entries_added = 0;  // originals and duplicates
  std::int32_t duplicates_added = 0;

  // Added under a name that was not in its form file yet.
  std::int32_t originals_added() const { return entries_added - duplicates_added; }
  // Found with the same name and formula already filed.
  std::int32_t entries_skipped() const { return entries_looked_at - entries_added; }
};

}  // namespace tessera
