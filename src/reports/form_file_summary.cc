/*
 * Counts the entries in the form files and appends a summary table to tessera.sum.
 * count_form_file_entries stores each file's count as both its beginning and its total, so the
 * added column is zero until total_count changes. write_summary then derives every printed column
 * from those two numbers, pairing each main file with its twin, and ends with the totals of the
 * run. The table is the only link between the two functions, so the counting has to come first.
 */
#include "reports/form_file_summary.h"

#include <cstdint>
#include <string>
#include <vector>

#include "formfiles/form_file_table.h"
#include "formula/entry_scanner.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "reports/run_log.h"
#include "reports/run_totals.h"

namespace tessera {
namespace {

// The nine numbers of one row: BEG, ADD and TOT of the main file, of its
// twin, and of both together.
struct RowCounts {
  std::int32_t n[9];
};

// Only beginnings and totals are passed in; the additions are differences, so BEG + ADD = TOT
// holds in each group. A main file going from 10 to 12 and a twin from 3 to 4 give 10 2 12, 3 1 4
// and 13 3 16.
RowCounts row_counts(std::int32_t main_begin, std::int32_t main_total, std::int32_t dup_begin,
                     std::int32_t dup_total) {
  RowCounts r{};
  r.n[0] = main_begin;
  r.n[1] = main_total - main_begin;
  r.n[2] = main_total;
  r.n[3] = dup_begin;
  r.n[4] = dup_total - dup_begin;
  r.n[5] = dup_total;
  r.n[6] = r.n[0] + r.n[3];
  r.n[7] = r.n[1] + r.n[4];
  r.n[8] = r.n[2] + r.n[5];
  return r;
}

// Table positions where the row label changes: letters come before index 26, the vk rows run from
// 26 to 36, num is 37, and a later main row is chr.
constexpr std::size_t kFirstVkRecord = 26;
constexpr std::size_t kNumRecord = 37;

}  // namespace

// Files that are not listed keep the counts the table came with.
void count_form_file_entries(Platform& platform, Diagnostics& diag, FormFileTable& table) {
  std::vector<std::string> names;
  // Never a table of zeros for a collection that could not be listed.
  if (!platform.list_files("_", ".frm", names)) diag.list_failure();
  const bool fold = platform.names_ignore_case();
  for (const std::string& listed : names) {
    // Form files are created under their lower-case table names. Where names
    // keep their letter case, a listed name in any other case is somebody
    // else's file, so the name is taken exactly as the directory gives it;
    // where the file system ignores case, _A.FRM is _a.frm.
    const std::string name = fold ? to_lower(listed) : listed;
    // This filter must come before the lookup below, whose result is used as an index without a
    // check.
    if (!is_form_file(name)) continue;
    // Opened under the spelling the directory gave, while the lookup and the messages use the
    // table's name.
    auto stream = TextStream::open(platform, listed, OpenMode::read);
    // The stream is used below without another test, so this relies on open_failure not returning.
    if (!stream) diag.open_failure(name);
    entry_record record;
    std::int32_t count = 0;
    while (find_next_entry(diag, *stream, record, nullptr, false)) ++count;
    if (!stream->close()) diag.close_failure(name);
    form_file& f = table[static_cast<std::size_t>(table.find(name))];
    // Both start equal; anything added later should raise only total_count, or the ADD column
    // loses it.
    f.begin_count = count;
    f.total_count = count;
  }
}

void write_summary(Platform& platform, Diagnostics& diag, const FormFileTable& table,
                   const RunTotals& totals) {
  // Append mode keeps the summaries of earlier runs, and each new one follows them.
  auto stream = TextStream::open(platform, "tessera.sum", OpenMode::append_read);
  if (!stream) diag.open_failure("tessera.sum");
  TextStream& out = *stream;
  CalendarTime now = platform.local_now();
  TwelveHourTime clock = twelve_hour_clock(now.hour);

  diag.file(out, "\n\n        SUMMARY OF TESSERA FILES -  %02d/%02d/%d at %2d:%02d%s.\n", now.month,
            now.day, now.year, clock.hour, now.minute, clock.suffix);
  diag.file(out, "        ==================================================\n\n");
  diag.file(out,
            "                           NUMBER OF ENTRIES\n"
            "        -------------------------------------------------------\n"
            "         _?.FRM FILES        _DUP.FRM FILES           TOTAL\n"
            "        ---------------     ---------------     ---------------\n"
            " LTR    BEG   ADD   TOT     BEG   ADD   TOT     BEG   ADD   TOT\n"
            " ---    ---   ---   ---     ---   ---   ---     ---   ---   ---\n\n");

  std::int32_t main_begin = 0, main_total = 0, dup_begin = 0, dup_total = 0;
  for (std::size_t i = 0; i < kMainFormFiles; ++i) {
    const form_file& f = table[i];
    // Twins sit in the second half of the table in the same order as the main files, so a fixed
    // offset finds the partner.
    const form_file& d = table[i + kMainFormFiles];
    RowCounts r = row_counts(f.begin_count, f.total_count, d.begin_count, d.total_count);
    const std::int32_t* n = r.n;
    if (i < kFirstVkRecord) {
      diag.file(out, "   %c  %5d %5d %5d   %5d %5d %5d   %5d %5d %5d\n", f.name[1], n[0], n[1],
                n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
    } else if (i < kNumRecord) {
      // A name with its dot at index 3 has no digit; a blank takes its place so that the columns
      // stay aligned.
      char digit = f.name[3] == '.' ? ' ' : f.name[3];
      diag.file(out, " %s%c  %5d %5d %5d   %5d %5d %5d   %5d %5d %5d\n", "vk", digit, n[0], n[1],
                n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
    } else {
      diag.file(out, " %s  %5d %5d %5d   %5d %5d %5d   %5d %5d %5d\n",
                i == kNumRecord ? "num" : "chr", n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7],
                n[8]);
    }
    // The raw counts are summed rather than the printed columns, so the TOTAL row can go through
    // row_counts like any other.
    main_begin += f.begin_count;
    main_total += f.total_count;
    dup_begin += d.begin_count;
    dup_total += d.total_count;
  }

  diag.file(out, "       ----  ----  ----    ----  ----  ----    ----  ----  ----\n\n");
  RowCounts t = row_counts(main_begin, main_total, dup_begin, dup_total);
  diag.file(out, "%s %5d %5d %5d   %5d %5d %5d   %5d %5d %5d\n", "TOTAL", t.n[0], t.n[1], t.n[2],
            t.n[3], t.n[4], t.n[5], t.n[6], t.n[7], t.n[8]);
  diag.file(out, "       ====  ====  ====    ====  ====  ====    ====  ====  ====\n\n");

  // These figures come from the run's own counters, not from the table above.
  const RunTotals& c = totals;
  diag.file(out,
            "Summary of this run: (.frm files analyzed = %ld)\n\n"
            "        Original entries added    %5ld\n"
            "        Duplicate entries added   %5ld  (same name, different formula)\n"
            "        Entries skipped           %5ld  (same name and formula)\n\n"
            "        Total entries looked at   %5ld\n\n",
            c.files_analyzed, c.originals_added(), c.duplicates_added, c.entries_skipped(),
            c.entries_looked_at);

  // Closing is checked because buffered output may fail to reach the file only at this point.
  if (!stream->close()) diag.report_failure("\nCould not close tessera.sum\n", true);
}

}  // namespace tessera
