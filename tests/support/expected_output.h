// What the program prints and writes, as the tests expect it, in one place:
// the banner, the usage text, the common messages, the closing notes of debug
// mode, the run summary, progress lines, the alphabetiser's heading and
// marks, the reconstruction's header, the tag line and the run log's words.
// Every text is written out here as the user sees it, never taken from the
// program's own constants, so that a wrong constant in the program still
// fails the tests.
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

// Clears the screen before the banner when standard error is a terminal.
inline const std::string kClearScreen = "\033[H\033[2J";

inline const std::string kUsage =
    "Command line syntax: TESSERA [path\\input_filenames...] [/switch..]\n"
    "\n"
    "Any number of command arguments are permitted; DOS filename wildcards\n"
    "may also be used.\n"
    "      EXAMPLE: TESSERA  *.frm  c:\\temp\\a*.frm  /h+  /s\n"
    "\n"
    "See tessera.doc for more information.\n"
    "\n"
    "Switches:\n"
    "     /h+  List current run's added formulas in tessera.log\n"
    "     /h-  List current run's skipped formulas in tessera.log\n"
    "     /h   List all of the current run's formulas in tessera.log\n"
    "     /s   Summarize _*.frm files in tessera.sum\n"
    "     /r   Reconstruct .frm file from entries in _*.frm files\n"
    "     /a   Alphabatize all tessera formula files (not just changed ones)\n"
    "\n";

// The answer to "--version", on standard output.
inline const std::string kVersion = "tessera 3.2\n";

// A switch the program does not know, printed as typed.
inline std::string invalid_switch(std::string_view arg) {
  return "Invalid switch : " + std::string(arg) + "\n";
}

inline const std::string kInvalidR =
    "Invalid use of /r switch. To reconstruct a formula or parameter file, enter:\n"
    "   TESSERA [filename] [/r]\n"
    "\n"
    "/r requires one, and only one, formula or parameter file name.\n";

// The messages of failures that end the program.
inline const std::string kPrintError = "\nError returned by print function\n";
inline const std::string kReadWriteError = "\nError in file read or write function\n";
inline const std::string kUndefinedError = "\nUndefined error returned during system call\n";
// The current directory could not be listed, for the reason the system gives
// ("Input/output error").
inline std::string listing_error(std::string_view reason) {
  return "\nCould not list the files of the current directory: " + std::string(reason) + "\n";
}
inline const std::string kSortTempLink =
    "\norderfrm.tmp is a link; remove it and run TESSERA again.\n";

// The closing notes of debug mode.
inline const std::string kBadNote = "Normal termination - bad command line arguments\n";
inline const std::string kMainNote = "Normal termination - end of main()\n";
inline const std::string kReconstructionNote = "Normal termination - end of reconstruction\n";

// What reconstruction says of a file name without ".frm" or ".par".
inline const std::string kBadExtension =
    "File to be reconstructed must have extension \".frm\" or \".par\"\n";

// The header reconstruction writes to reconstr.frm before the entries of
// the file with this base name.
inline std::string reconstruction_header(std::string_view base) {
  return "\n\nThe following formulas were extracted from TESSERA compilation files,\n"
         "because the identified source of the formula is " +
         std::string(base) +
         ".\n"
         "THE FOLLOWING MAY NOT INCLUDE ALL FORMULAS CONTAINED IN THE ORIGINAL SOURCE,\n"
         "AND DOES NOT INCLUDE INFORMATION FROM THE SOURCE OTHER THAN FORMULAS.\n"
         "THE FOLLOWING MAY THEREFORE BE AN INCOMPLETE RECONSTRUCTION OF THE SOURCE\n"
         "FILE, AND SHOULD NOT BE REDISTRIBUTED OR RENAMED SO AS TO GIVE THE IMPRESSION\n"
         "THAT IT IS THE COMPLETE SOURCE FILE.\n\n\n";
}

// The tag line the sorting run puts before an entry's closing brace to name
// the file the entry came from (LF line end).
inline const std::string kTagLineStart = "  ;SOURCE: ";
inline std::string tag_line(std::string_view tag) {
  return kTagLineStart + std::string(tag) + "\n";
}

// A small tagged entry as the sorting run leaves it in a form file, and the
// same entry as the alphabetiser and the reconstruction copy it.
inline std::string tagged_entry(std::string_view name, std::string_view tag) {
  return "\n" + std::string(name) + " { z=z*z+c \n" + tag_line(tag) + "}\n";
}
inline std::string copied_entry(std::string_view name, std::string_view tag) {
  return tagged_entry(name, tag) + "\n";
}

// The run log's words for where an entry went.
inline const std::string kLogWritten = "   Written to: ";
inline const std::string kLogSkipped = "  SKIPPED See: ";

// What reconstruction says of a file name that has a directory part.
inline const std::string kPathNote =
    "\n   (NOTE: reconstruction is done without regard to the file's directory)\n";

// What reconstruction prints for the file name as given: the name, the
// note on a directory part, and the number of entries found.
inline std::string reconstruction_messages(std::string_view name, long found, bool path_note) {
  char done[128];
  std::snprintf(done, sizeof done, "\nDONE! %ld entries found.\n%s", found,
                found ? "See reconstr.frm for results\n" : "\n");
  return "Reconstructing " + std::string(name) + ".\n" + (path_note ? kPathNote : "") + done;
}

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
