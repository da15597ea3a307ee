// The 79 form files of a collection, in their fixed order, with the run's
// bookkeeping for each: whether this run wrote to it, and its entry counts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessera {

class Diagnostics;

struct form_file {
  std::string_view name;         // lower case, e.g. "_vk0_dup.frm"
  bool changed = false;          // an entry was written to it in this run
  std::int32_t begin_count = 0;  // entries when the run began (with /s)
  std::int32_t total_count = 0;  // begin_count plus the entries written since
};

inline constexpr std::size_t kFormFileCount = 79;
inline constexpr std::size_t kMainFormFiles = 39;  // records 0-38; twins at +39
inline constexpr std::size_t kExtraFormFile = 78;

// Records 0-25 the letters, 26 _vk.frm, 27-36 _vk0-_vk9, 37 _num.frm,
// 38 _chr.frm, 39-77 the _dup twins of 0-38 in the same order, 78 _extra.frm.
class FormFileTable {
 public:
  FormFileTable();
  form_file& operator[](std::size_t i) { return records_[i]; }
  const form_file& operator[](std::size_t i) const { return records_[i]; }
  // Index of the record with exactly this name, or -1.
  int find(std::string_view name) const;

 private:
  std::array<form_file, kFormFileCount> records_;
};

// The 79 names in table order.
const std::array<std::string_view, kFormFileCount>& form_file_names();

// Whether the name is exactly one of the 79 names (case counts).
bool is_form_file(std::string_view name);
// The record's changed flag; for a name not in the table, an internal-check
// message and false.
bool form_file_has_been_changed(Diagnostics& diag, const FormFileTable& table,
                                std::string_view name);
// Marks the file changed and counts one more entry in it; for a name not in
// the table, an internal-check message and no change.
void record_change(Diagnostics& diag, FormFileTable& table, std::string_view name);
// The same for the record at a table index.
inline void record_change(FormFileTable& table, std::size_t index) {
  table[index].changed = true;
  ++table[index].total_count;
}

}  // namespace tessera
