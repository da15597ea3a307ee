// A seeded generator of formula files for the tests that run the real
// program over collections of their own.
#pragma once

#include <cctype>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tessera::safety {

// A seeded generator of formula files: names over the whole routing table
// (letters, vask families, digits, other characters), paren texts, comments,
// and bodies that repeat earlier formulas laid out anew, so that a run skips
// entries, adds entries and files twins.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string name() {
    static const char* const starts[] = {"a",     "b", "c", "m", "s", "z", "vask", "vask3",
                                         "vask7", "9", "$", "j", "p", "n", "t",    "x"};
    static const char* const parts[] = {"ju",  "li",  "man", "del", "bro", "ot",
                                        "sin", "phi", "ra",  "ex",  "qu",  "or"};
    std::string n = starts[pick(16)];
    int k = 1 + pick(3);
    for (int i = 0; i < k; ++i) n += parts[pick(12)];
    if (pick(4) == 0) n += std::to_string(pick(100));
    if (pick(3) == 0) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    return n;
  }

  std::string body() {
    static const char* const ops[] = {"z*z",    "sqr(z)",  "sin(z)", "z^p1",
                                      "fn1(z)", "cosh(z)", "z*z*z",  "exp(z)"};
    std::string b = "  z = pixel, c = p1:\n  z = " + std::string(ops[pick(8)]) + " + c";
    if (pick(2)) b += " * " + std::to_string(pick(9) + 1);
    b += "\n  |z| <= " + std::to_string(4 + pick(4)) + "\n";
    return b;
  }

  std::string entry(const std::string& name, const std::string& body) {
    static const char* const parens[] = {"", " (xaxis)", " (ORIGIN)", "(yaxis)"};
    std::string e = name + parens[pick(4)] + " {";
    if (pick(3) == 0) e += " ; from the list";
    return e + "\n" + body + "}\n\n";
  }

  // A file of n entries; some repeat entries of earlier files (same or new
  // formula), so every outcome of the sorting run occurs.
  std::string file(int n) {
    std::string f = "; generated formulas\n\n";
    for (int i = 0; i < n; ++i) {
      std::string nm, bd;
      if (!made_.empty() && pick(4) == 0) {
        const auto& [old_name, old_body] = made_[pick(static_cast<int>(made_.size()))];
        nm = old_name;
        bd = pick(2) ? old_body : body();
      } else {
        nm = name();
        bd = body();
      }
      made_.emplace_back(nm, bd);
      f += entry(nm, bd);
      if (pick(10) == 0) f += "comment { a remark about { braces } }\n";
    }
    return f;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
  std::vector<std::pair<std::string, std::string>> made_;
};

}  // namespace tessera::safety
