// Puts form files in alphabetical order of their entries' names, one file at
// a time through orderfrm.tmp.
#pragma once

#include <cstdint>

#include "formula/entry_scanner.h"

namespace tessera {

struct RunContext;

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
void alphabetize_form_files(RunContext& ctx);

}  // namespace tessera
