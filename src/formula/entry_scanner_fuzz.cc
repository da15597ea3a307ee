// libFuzzer target: arbitrary bytes as a formula or parameter file. The
// scanner, the formula text reader and normalisation must never crash, hang
// or overflow, and they must agree on where every entry ends.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "formula/entry_scanner.h"
#include "formula/formula_text.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/text_stream.h"
#include "platform/virtual_platform.h"

namespace {

using namespace tessera;

void check(bool ok) {
  if (!ok) std::abort();
}

void scan(Diagnostics& diag, Platform& platform, bool par_mode) {
  auto stream = TextStream::open(platform, "in", OpenMode::read);
  auto again = TextStream::open(platform, "in", OpenMode::read);
  check(stream && again);
  entry_record rec;
  std::string previous, text, copy;
  std::int64_t last_end = -1;
  while (find_next_entry(diag, *stream, rec, nullptr, par_mode)) {
    const std::int64_t end = stream->tell();
    check(!rec.name.empty());
    check(rec.start_pos >= last_end && end > rec.start_pos);
    last_end = end;

    // The entry's text read again from its start is the same entry.
    entry_record same;
    check(again->seek(rec.start_pos));
    check(find_next_entry(diag, *again, same, nullptr, false) == 1);
    check(same.name == rec.name && same.paren_text == rec.paren_text &&
          same.start_pos == rec.start_pos && again->tell() == end);

    // The formula text reader ends where the scanner did.
    read_formula_text(diag, text, *again, rec.start_pos);
    check(again->tell() == end);
    check(text.size() <= kFormulaTextLimit);
    copy = text;
    check(formulas_differ(text, copy) == 0);  // equal: not normalised
    normalize_formula(copy);
    formulas_differ(text, previous);
    read_formula_text(diag, previous, *again, rec.start_pos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VirtualPlatform platform;
  platform.set_file("in", std::string(reinterpret_cast<const char*>(data), size));
  Console console(platform);
  Diagnostics diag(platform, console);
  for (bool par_mode : {false, true}) {
    try {
      scan(diag, platform, par_mode);
    } catch (const ProgramExit&) {
      // Positions from the scanner always lead to a complete body: no
      // failure is expected.
      std::abort();
    }
  }
  return 0;
}
