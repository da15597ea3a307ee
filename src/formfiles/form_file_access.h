// Opening a form file to file into it, and putting one on stable storage:
// the same for the indexed form files and the straightforward ones.
#pragma once

#include <memory>
#include <string>

#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace tessera {

// Opens a form file for reading and appending. A file with text after a
// Ctrl-Z is left as it is (the first entry written would cut that text off)
// with a message saying so; any other failure is the open report.
std::unique_ptr<TextStream> open_form_file_for_filing(Platform& platform, Diagnostics& diag,
                                                      const std::string& name);

// Puts a form file that is not held open on stable storage. It is opened
// for writing: some systems flush only such a handle.
void sync_form_file(Platform& platform, Diagnostics& diag, const std::string& name);

}  // namespace tessera
