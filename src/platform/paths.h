// File-name helpers shared by every part of the program.
#pragma once

#include <string>
#include <string_view>

namespace tessera {

// A to Z become a to z; every other byte stays.
inline char fold_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char fold_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// True for the characters that separate a name's directory part from its
// base name: "/" and "\" on every platform.
inline bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// The paths of the system the program runs on: on POSIX systems only "/"
// separates directories; on Windows "\" does too, and a path may begin
// with a drive ("C:", which names the current directory of that drive).
// (The helpers above and below take names as tessera does, "\" a separator
// everywhere.)
enum class PathStyle { posix, windows };
bool separates_directories(char c, PathStyle style);
// The directory in which the file at `path` lies: "." for a bare name, the
// root for a file in it, the drive for "C:name".
std::string directory_of(std::string_view path, PathStyle style);
// `name` in the directory `folder`, with a separator between them when the
// folder does not end in one ("" and "." are the current directory).
std::string path_in(std::string_view folder, std::string_view name, PathStyle style);

// The part of a file name after its last "/" or "\", else after its last
// ":", else the whole name.
std::string_view base_name(std::string_view name);
// True when base_name() took anything off the name.
bool has_path(std::string_view name);

}  // namespace tessera
