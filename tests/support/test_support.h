// Small helpers shared by the unit and end-to-end tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"
#include "run/run_context.h"

namespace tessera::testing {

// CR LF for every LF: how the program writes line ends to files.
inline std::string crlf(std::string_view text) {
  std::string r;
  r.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') r.push_back('\r');
    r.push_back(c);
  }
  return r;
}

// Runs f and returns the exit code it ends the program with, or -1 when it
// returns normally. The console's pending output is handed over either way.
template <class F>
int exit_code_of(RunContext& ctx, F&& f) {
  int code = -1;
  try {
    f();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  ctx.console.flush_all();
  return code;
}

// True when text is exactly the programmer reference of debug mode:
// "\nProgrammer reference: See line N\n", N a line number (1 or more).
inline bool is_reference_line(std::string_view text) {
  constexpr std::string_view start = "\nProgrammer reference: See line ";
  if (!text.starts_with(start) || !text.ends_with('\n')) return false;
  std::string_view number = text.substr(start.size(), text.size() - start.size() - 1);
  if (number.empty() || number.front() == '0') return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  return true;
}

// The decimal number that follows label in text (after any spaces), at the
// label's first occurrence, or at its last with `last`; -1 when the label
// is not there or no digit follows it.
inline long number_after(std::string_view text, std::string_view label, bool last = false) {
  std::size_t at = last ? text.rfind(label) : text.find(label);
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + label.size();
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return -1;
  long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// n entries e0000 ... named in descending order, one line each.
inline std::string numbered_entries(int n) {
  std::string text;
  for (int i = n - 1; i >= 0; --i) {
    char line[40];
    std::snprintf(line, sizeof line, "e%04d { z=%d }\n", i, i);
    text += line;
  }
  return text;
}

// The same entries as the alphabetiser writes them back (LF line ends).
inline std::string numbered_sorted(int n) {
  std::string text = "\n";
  for (int i = 0; i < n; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "\ne%04d { z=%d }\n\n", i, i);
    text += line;
  }
  return text;
}

}  // namespace tessera::testing
