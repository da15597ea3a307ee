// A file written anew and put in place by a rename: its bytes go to a
// temporary name beside it first, so nothing half-written is ever under the
// file's own name. The temporary file is created exclusively, so it is
// never opened through a link; a file or link left under the temporary name
// (by a run that was killed, say) is removed first, which takes away that
// name and never what a link names. The rename replaces a link under the
// file's name by the file, too.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessera {

enum class ReplaceStep { create, write, rename };

struct ReplaceFailure {
  ReplaceStep step = ReplaceStep::create;
  int error = 0;  // the system's error number
};

// Creates the temporary file exclusively, removing a name left there
// first; null on failure (last_error() says why).
std::unique_ptr<File> create_temporary(Platform& platform, const std::string& temp);

// Writes the bytes under `temp`, closes it and renames it to `path`. False,
// with the step that failed and its error, when any step fails; the
// temporary file is gone then and `path` is as it was.
bool replace_file(Platform& platform, const std::string& path, const std::string& temp,
                  std::string_view bytes, ReplaceFailure& failure);

}  // namespace tessera
