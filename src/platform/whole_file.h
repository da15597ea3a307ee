// A whole file read into memory through the platform, as bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tessera {

// Reads the file at `path` into `bytes`. False, with the system's text in
// `reason`, when it cannot be opened, read or closed, or (with a max_size)
// when it is larger than that.
bool read_whole_file(Platform& platform, const std::string& path, std::string& bytes,
                     std::string& reason, std::int64_t max_size = -1);

}  // namespace tessera
