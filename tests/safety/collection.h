// What a collection holds, as the program itself reads it: every entry of a
// file by name, paren text and formula text, found with the entry scanner
// and the formula text reader. The safety tests compare collections before
// and after failed, killed and repeated runs with these bags.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formfiles/form_file_table.h"
#include "formula/entry_scanner.h"
#include "formula/formula_text.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/text_stream.h"
#include "platform/virtual_platform.h"

namespace tessera::safety {

// Entry key -> how many times it occurs. A key is name, paren text and
// formula text joined by '\x01'.
using EntryBag = std::map<std::string, int>;

struct Scan {
  EntryBag entries;
  std::vector<std::string> order;  // the same keys, in the order of the file
  bool clean = true;               // the scanner and reader met no failure
};

// Scans the bytes of one formula file (par mode off, as form files are read).
inline Scan scan_bytes(const std::string& bytes) {
  VirtualPlatform vp;
  vp.set_file("f", bytes);
  Console console(vp);
  Diagnostics diag(vp, console);
  Scan scan;
  auto stream = TextStream::open(vp, "f", OpenMode::read);
  if (!stream) {
    scan.clean = false;
    return scan;
  }
  entry_record record;
  std::string text;
  try {
    while (find_next_entry(diag, *stream, record, nullptr, false)) {
      const std::int64_t end = stream->tell();
      read_formula_text(diag, text, *stream, record.start_pos);
      if (stream->tell() != end) scan.clean = false;
      std::string key(record.name.view());
      key += '\x01';
      key += record.paren_text.view();
      key += '\x01';
      key += text;
      ++scan.entries[key];
      scan.order.push_back(key);
    }
  } catch (...) {
    scan.clean = false;
  }
  return scan;
}

inline bool is_form_file_name(const std::string& name) { return is_form_file(name) != 0; }

inline void add(EntryBag& to, const EntryBag& from) {
  for (const auto& [key, n] : from) to[key] += n;
}

inline bool contains(const EntryBag& big, const EntryBag& small) {
  for (const auto& [key, n] : small) {
    auto it = big.find(key);
    if (it == big.end() || it->second < n) return false;
  }
  return true;
}

inline EntryBag minus(const EntryBag& big, const EntryBag& small) {
  EntryBag out;
  for (const auto& [key, n] : big) {
    auto it = small.find(key);
    int left = n - (it == small.end() ? 0 : it->second);
    if (left > 0) out[key] = left;
  }
  return out;
}

inline int total(const EntryBag& bag) {
  int n = 0;
  for (const auto& [key, count] : bag) n += count;
  return n;
}

inline std::string describe(const EntryBag& bag) {
  std::string s;
  for (const auto& [key, n] : bag) {
    std::string shown = key.substr(0, 60);
    for (char& c : shown)
      if (c == '\x01') c = '|';
    s += "  " + std::to_string(n) + "x " + shown + "\n";
  }
  return s;
}

}  // namespace tessera::safety
