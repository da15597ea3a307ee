// What the program prints, as the tests expect it: the banner, the closing
// notes of debug mode, the run summary, progress lines and the alphabetiser's
// heading and marks.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tessera::testing {

inline const std::string kBanner =
    "\n\n"
    "                     TESSERA version 3.2\n"
    "           For organizing your Fractint formula files\n"
    "             Portable C++ edition for Linux and Windows\n"
    "\n";

inline const std::string kInvalidR =
    "Invalid use of /r switch. To reconstruct a formula or parameter file, enter:\n"
    "   TESSERA [filename] [/r]\n"
    "\n"
    "/r requires one, and only one, formula or parameter file name.\n";

// The closing notes of debug mode.
inline const std::string kBadNote = "Normal termination - bad command line arguments\n";
inline const std::string kMainNote = "Normal termination - end of main()\n";
inline const std::string kReconstructionNote = "Normal termination - end of reconstruction\n";

// What reconstruction says of a file name that has a directory part.
inline const std::string kPathNote =
    "\n   (NOTE: reconstruction is done without regard to path specification)\n";

inline const std::string kAlphabetizeHeading = "\n\nPutting _*.frm files in alphabetical order\n";
inline const std::string kElapsedZero = "\nDONE!  This run of Tessera took 0 seconds KAZOOOOOM!!\n";

// The run summary on standard output.
inline std::string run_summary(long files, long original, long dups, long skipped, long total) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "\n\n\nSummary: (.frm and .par files analyzed = %ld)\n\n"
                "\t Original entries added    %5ld\n"
                "\t Duplicate entries added   %5ld  (same name, different formula)\n"
                "\t Entries skipped           %5ld  (same name and formula)\n\n"
                "\t Total entries looked at   %5ld\n\n",
                files, original, dups, skipped, total);
  return buf;
}

// One progress line.
inline std::string progress(std::string_view base, long total, long added) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "\rAnalyzing %12.*s. Total entries = %ld; entries added = %ld        ",
                static_cast<int>(base.size()), base.data(), total, added);
  return buf;
}

// The alphabetiser's progress marks outside November 1-22.
inline std::string marks(int n) { return std::string(static_cast<std::size_t>(n), '\xFE'); }

}  // namespace tessera::testing
