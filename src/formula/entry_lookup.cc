/*
 * Rewinds the form file and walks through its entries of the wanted name until one matches the
 * input's entry in formula text and paren text.
 */
#include "formula/entry_lookup.h"

#include <string>

#include "formula/formula_text.h"
#include "platform/diagnostics.h"

namespace tessera {

lookup_result lookup_entry(Diagnostics& diag, TextStream& form_file, TextStream& input_file,
                           const ShortText& wanted_name, const ShortText& paren_text,
                           std::int64_t position) {
  entry_record record;
  if (!form_file.seek(0)) diag.read_write_failure();
  lookup_result result = lookup_result::not_found;
  std::string filed, stored;
  while (find_next_entry(diag, form_file, record, &wanted_name, false)) {
    // Both texts are read again for every candidate: the comparison may
    // leave them normalised.
    read_formula_text(diag, filed, input_file, position);
    read_formula_text(diag, stored, form_file, record.start_pos);
    if (formulas_differ(filed, stored) || record.paren_text != paren_text) {
      // A mismatch is only remembered, since a matching entry may follow later in the file. With
      // no candidate at all, the input stream is not moved.
      result = lookup_result::found_different;
      continue;
    }
    return lookup_result::found_same;
  }
  return result;
}

}  // namespace tessera
