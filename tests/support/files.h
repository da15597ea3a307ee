// Whole files as bytes, for tests that read what a program wrote or a file
// of the corpus, and write what a program is to find. Header only, so that
// every test program can use it whatever it links.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tessera::testing {

// Every byte of the file, as it is on disk; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file holds exactly these bytes afterwards (its directories made).
inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace tessera::testing
