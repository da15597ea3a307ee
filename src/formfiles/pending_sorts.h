// The form files that runs have appended to and not yet put in order. The
// list is kept in the collection, in tessera.pnd (one name a line), written
// and handed to stable storage before a run first appends to a file, so
// that a run that fails or is killed before its sort leaves the work to the
// next sorting run. The list goes once the alphabetiser has finished.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class Diagnostics;
class Platform;

inline constexpr const char* kPendingList = "tessera.pnd";

class PendingSorts {
 public:
  PendingSorts(Platform& platform, Diagnostics& diag) : platform_(platform), diag_(diag) {}

  // Reads the list an earlier run left, if any. Lines that are not form-file
  // names (the cut last line of a killed run, say) are passed over.
  void load();
  bool contains(std::string_view name) const { return names_.count(std::string(name)) != 0; }
  bool empty() const { return names_.empty(); }
  // Adds a form file to the list on disk (created when absent) and flushes
  // it to storage, unless it is listed already.
  void record(const std::string& name);
  // Adds those of the form files that are not listed yet, in the order
  // given, with one write and one flush.
  void record(const std::vector<std::string_view>& names);
  // The same, on the way out after another failure: nothing is reported,
  // false when the list could not be written.
  bool try_record(const std::vector<std::string_view>& names) noexcept;
  // Removes the list from the collection, when there is one.
  void remove_list();

 private:
  // What went wrong in write_names.
  enum class Step { done, open, close, directory };
  Step write_names(const std::vector<std::string_view>& names);

  Platform& platform_;
  Diagnostics& diag_;
  std::set<std::string> names_;
  bool on_disk_ = false;
  bool cut_line_ = false;  // the list on disk ends inside a line
};

}  // namespace tessera
