/*
 * Turns the start of an entry's name into a position in the fixed table order.
 */
#include "formfiles/form_file_routing.h"

#include "formfiles/form_file_table.h"
#include "platform/paths.h"

namespace tessera {

std::size_t form_file_index(std::string_view name) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  // Tested before the single letters, which would send these names to 21, _v.frm; vask7 gives 27 +
  // 7 = 34, _vk7.frm.
  if (name.starts_with("vask"))
    return name.size() > 4 && is_digit(name[4]) ? 27 + (name[4] - '0') : 26;
  // An empty name becomes '\0', neither letter nor digit, and ends at 38.
  char c = name.empty() ? '\0' : fold_lower(name[0]);
  if (c >= 'a' && c <= 'z') return static_cast<std::size_t>(c - 'a');
  if (is_digit(c)) return 37;
  return 38;
}

std::string form_file_for_entry(std::string_view name) {
  return std::string(form_file_names()[form_file_index(name)]);
}

std::string twin_name(std::string_view form_file_name) {
  return std::string(form_file_name.substr(0, form_file_name.find('.'))) + "_dup.frm";
}

}  // namespace tessera
