// The sort journal, orderfrm.jnl: while orderfrm.tmp holds the contents of
// the form file being put in order, the journal names that file (one line),
// so that a run that was killed or failed there is put right under the
// right name, never a guessed one. It is written and handed to stable
// storage before the form file is renamed, and removed right after
// orderfrm.tmp is deleted or renamed back.
#pragma once

#include <optional>
#include <string>

namespace tessera {

class Diagnostics;
class Platform;

inline constexpr const char* kSortJournal = "orderfrm.jnl";
// Where a form file's contents wait while it is put in order.
inline constexpr const char* kSortTemp = "orderfrm.tmp";

void write_sort_journal(Platform& platform, Diagnostics& diag, const std::string& form_file);
void remove_sort_journal(Platform& platform, Diagnostics& diag);
// orderfrm.tmp renamed back to the form file's name (failure: the rename
// report that tells the user to do it by hand), and the directory flushed.
void put_sort_temp_back(Platform& platform, Diagnostics& diag, const std::string& form_file);
// The form file a journal names: nullopt when there is no journal, "" when
// it names no form file (a journal whose writing was cut short).
std::optional<std::string> read_sort_journal(Platform& platform, Diagnostics& diag);

}  // namespace tessera
