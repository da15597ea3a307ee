// Puts form files in alphabetical order of their entries' names, one file at
// a time through orderfrm.tmp.
#pragma once

#include <array>
#include <cstdint>

#include "formfiles/form_file_table.h"
#include "formula/entry_scanner.h"

namespace tessera {

class Diagnostics;
class PendingSorts;
class Platform;
struct FiledIndex;

// What the sort takes from the run.
struct SortRequest {
  Platform& platform;
  Diagnostics& diag;
  const FormFileTable& form_files;  // which form files this run changed
  PendingSorts& pending;            // those an earlier run left unsorted
  bool all = false;                 // /a: every form file present
  int workers = 0;                  // threads that read and sort ahead (0: none)
  // The indexes the filing left, by table index, to start from (or null).
  std::array<FiledIndex, kFormFileCount>* filed_indexes = nullptr;
};

struct sort_record {
  ShortText name;              // as the entry record holds it
  std::int64_t start_pos = 0;  // position in orderfrm.tmp
};

// Files of this many entries or more are left unsorted.
inline constexpr int kSortLimit = 1900;

// Negative when a goes first, positive when b does; never 0.
int compare_sort_records(const sort_record& a, const sort_record& b);

// Sorts every form file changed in this run or left unsorted by an earlier
// one (the pending list), and every one present with /a.
void alphabetize_form_files(const SortRequest& run);

}  // namespace tessera
