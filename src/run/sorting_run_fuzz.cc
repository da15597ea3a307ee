// libFuzzer target: the whole program on a virtual file system, with
// fuzzer-chosen input files, form files, the leftovers of a killed run
// (orderfrm.tmp, its journal, a pending list), switches
// and, now and then, one failing platform call. The program must never
// crash, hang or overflow; it must end with exit code 0 or 1 with every file
// closed; and no entry that was in the form files may be lost.
//
// Input layout: byte 0 chooses the switches, byte 1 the call to fail (0:
// none), the rest is split at "\x01\x02" into the contents of, in turn,
// in1.frm, in2.par, _a.frm, _m_dup.frm, _extra.frm, orderfrm.tmp,
// orderfrm.jnl and tessera.pnd.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formula/entry_scanner.h"
#include "formula/formula_text.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/text_stream.h"
#include "platform/virtual_platform.h"
#include "run/tessera_main.h"

namespace {

using namespace tessera;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "sorting_run_fuzz: %s\n", what);
  std::abort();
}

// Entries of a file by name and formula text, as a sorted list.
std::vector<std::string> entries(const std::string& bytes) {
  VirtualPlatform vp;
  vp.set_file("f", bytes);
  Console console(vp);
  Diagnostics diag(vp, console);
  std::vector<std::string> keys;
  auto stream = TextStream::open(vp, "f", OpenMode::read);
  entry_record record;
  std::string text;
  try {
    while (find_next_entry(diag, *stream, record, nullptr, false)) {
      read_formula_text(diag, text, *stream, record.start_pos);
      keys.push_back(std::string(record.name.view()) + '\x01' +
                     std::string(record.paren_text.view()) + '\x01' + text);
    }
  } catch (const ProgramExit&) {
    check(false, "formula text of a scanned entry unreadable");
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> collection(const VirtualPlatform& vp, bool with_temp) {
  std::vector<std::string> all;
  for (const std::string& name : vp.file_names()) {
    if (!(name.starts_with("_") && name.ends_with(".frm")) &&
        !(with_temp && name == "orderfrm.tmp"))
      continue;
    auto e = entries(vp.file(name));
    all.insert(all.end(), e.begin(), e.end());
  }
  // Distinct entries: a form file whose rewrite a killed run left is a copy
  // of orderfrm.tmp's entries, and putting the saved contents back drops
  // that copy, not an entry.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned switches = data[0];
  const unsigned fail = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

  static const char* const names[] = {"in1.frm",    "in2.par",      "_a.frm",       "_m_dup.frm",
                                      "_extra.frm", "orderfrm.tmp", "orderfrm.jnl", "tessera.pnd"};
  VirtualPlatform vp;
  for (const char* name : names) {
    std::size_t cut = rest.find("\x01\x02");
    std::string_view part = rest.substr(0, cut);
    if (!part.empty() || cut != std::string_view::npos) vp.set_file(name, std::string(part));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 2);
  }

  std::vector<std::string> args{"tessera"};
  static const char* const logs[] = {"", "/h", "/h+", "/h-"};
  if (switches & 3) args.push_back(logs[switches & 3]);
  if (switches & 4) args.push_back("/s");
  if (switches & 8) args.push_back("/a");
  if (switches & 16) {
    args.push_back("/r");
    args.push_back("in1.frm");
  } else {
    args.push_back("in1.frm");
    if (switches & 32) args.push_back("in2.par");
    if (switches & 64) args.push_back("IN1.FRM");  // the same file again
  }
  if (switches & 128) args.push_back("/dquip");
  if (fail) {
    vp.fail_at = fail;
    vp.fail_after = (fail & 1) != 0;
  }

  // Everything the collection held, counting orderfrm.tmp, which a run puts
  // back under its form file's name.
  const auto before = collection(vp, true);
  const int code = tessera_main(vp, args);
  check(code == 0 || code == 1, "exit code neither 0 nor 1");
  check(vp.open_files == 0, "a file left open");
  // A sorting run that ended normally has deleted its temporary file.
  check(code != 0 || (switches & 16) || !vp.exists("orderfrm.tmp"), "orderfrm.tmp left");
  // Failed or not, every entry is still on disk.
  const auto after = collection(vp, true);
  if (std::getenv("SORTING_RUN_FUZZ_SHOW")) {
    std::fprintf(stderr, "exit %d, failed %s\n%s\n", code, vp.failed_call.c_str(), vp.err.c_str());
    for (const std::string& name : vp.file_names())
      std::fprintf(stderr, "%s: %zu entries\n", name.c_str(), entries(vp.file(name)).size());
  }
  check(std::includes(after.begin(), after.end(), before.begin(), before.end()), "an entry lost");
  return 0;
}
