// Turning a raw command line into the argument list, for systems whose
// command shell hands the program its command line untouched and leaves
// wildcards to it (Windows). Pure text work: the directory search is passed
// in, so this builds and is tested everywhere.
//
// The rules:
//  - the line is split into words at blanks and tabs;
//  - a double-quoted stretch is part of its word without the quotes, blanks
//    and tabs included, and a word that holds one is never expanded;
//  - any other word with "*" or "?" is a pattern, replaced by the names of
//    the ordinary files that match it, in the order the directory search
//    returns them (unsorted), each prefixed by the pattern's directory part
//    exactly as typed;
//  - a pattern that matches nothing stays as typed;
//  - every other word is one argument as typed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

struct CommandWord {
  std::string text;     // the word without its quotes
  bool quoted = false;  // it held a double-quoted stretch: never expanded
};

// Splits a command line into words. An unclosed quote runs to the end.
std::vector<CommandWord> split_command_line(std::string_view line);

// True for a word that is a pattern: it holds "*" or "?".
bool is_wildcard_pattern(std::string_view word);

// The pattern's directory part: everything up to and including its last
// "\", "/" or ":"; empty when it has none.
std::string_view pattern_directory(std::string_view pattern);

// True when the name matches the wildcard pattern: "*" stands for any run of
// characters, "?" for any one character (a whole UTF-8 sequence). As in DOS,
// a pattern ending in ".*" or "." also takes a name without any dot by the
// part before it ("a.*" and "a." match "a"). With ignore_case, A to Z and
// a to z are the same letter.
bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case);

// Lists the names of the ordinary files (no directories, hidden or system
// files) of a directory, given as a pattern's directory part exactly as typed
// ("" is the current directory), in the order the system returns them.
// False when the directory cannot be searched: the pattern then matches
// nothing.
using ListOrdinaryFiles =
    std::function<bool(const std::string& directory, std::vector<std::string>& names)>;

// The argument list of a raw command line: the program name (the first word,
// never expanded), then the arguments as the rules above make them.
std::vector<std::string> expand_command_line(std::string_view line, const ListOrdinaryFiles& list,
                                             bool ignore_case);

}  // namespace tessera
