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
struct FileStatus;

inline constexpr const char* kSortJournal = "orderfrm.jnl";
// Where a form file's contents wait while it is put in order.
inline constexpr const char* kSortTemp = "orderfrm.tmp";

void write_sort_journal(Platform& platform, Diagnostics& diag, const std::string& form_file);
void remove_sort_journal(Platform& platform, Diagnostics& diag);
// orderfrm.tmp renamed back to the form file's name (failure: the rename
// report that tells the user to do it by hand), and the directory flushed.
void put_sort_temp_back(Platform& platform, Diagnostics& diag, const std::string& form_file);
// orderfrm.tmp's status as its own name shows it; false when there is no
// such file (last_error() is ENOENT), and any other failure is the open
// report. A link of that name ends the run before the sort or the recovery
// writes through it, reads it or renames it in a form file's place.
bool sort_temp_status(Platform& platform, Diagnostics& diag, FileStatus& status);
// The form file a journal names: nullopt when there is no journal, "" when
// it names no form file (a journal whose writing was cut short).
std::optional<std::string> read_sort_journal(Platform& platform, Diagnostics& diag);

}  // namespace tessera
