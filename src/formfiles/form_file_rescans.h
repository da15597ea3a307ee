// The form files of one sorting run the straightforward way: every lookup
// opens the form file and scans it from its start with lookup_entry, and the
// file is closed again after the entry's lookup or write, so an entry
// written earlier is seen by every later lookup. This is the design that
// tessera_reference runs and that the tests hold the indexed form files
// (form_file_cache.h) against.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/entry_lookup.h"
#include "formula/entry_scanner.h"
#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;
class Platform;

class RescanningFormFiles {
 public:
  RescanningFormFiles(Platform& platform, Diagnostics& diag) : platform_(platform), diag_(diag) {}
  RescanningFormFiles(const RescanningFormFiles&) = delete;
  RescanningFormFiles& operator=(const RescanningFormFiles&) = delete;

  // Opens the form file (failure: the open report with its name) and looks
  // up the entry of the input file with lookup_entry.
  lookup_result lookup(const std::string& name, TextStream& input, const entry_record& entry);
  // The open stream of a form file that lookup() has opened.
  TextStream& stream(const std::string& name);
  // The run is done with this form file for the current entry: it is closed
  // (failure: the close report).
  void release(const std::string& name);
  // An entry has been appended to this form file: it is closed, which hands
  // the entry to the operating system.
  void appended(const std::string& name);
  // Hands every form file written to on to stable storage (failure: the
  // close report with its name). Called before the run's closing steps.
  void close_all();

 private:
  void close(const std::string& name);

  Platform& platform_;
  Diagnostics& diag_;
  std::map<std::string, std::unique_ptr<TextStream>> open_;
  std::vector<std::string> appended_names_;  // in the order of first appends
};

}  // namespace tessera
