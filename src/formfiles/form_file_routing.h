// Which form file an entry is filed in, by the first letters of its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessera {

// The form file an entry's name belongs to, e.g. "_q.frm", "_vk7.frm".
std::string form_file_for_entry(std::string_view name);
// Its index in the form-file table (one of the first 39 records).
std::size_t form_file_index(std::string_view name);
// The _dup twin of a form file's name: "_q.frm" gives "_q_dup.frm".
std::string twin_name(std::string_view form_file_name);

}  // namespace tessera
