// tessera-gallery render: draws one formula, or one parameter set of
// type=formula, into an 8-bit indexed PNG.
//
//   render FILE.frm NAME [options]   the formula with the default settings
//   render FILE.par NAME [options]   the parameter set, its formula found in
//                                    the successor's order
//
// The formula engine comes in through FormulaEngine, so the command can be
// tested with hand-coded formulas; MachineFormula adapts any formula machine
// type to it without a virtual call per iteration.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gallery/command_options.h"
#include "platform/platform.h"
#include "render/formula_search.h"
#include "render/render.h"

namespace tessera::gallery {

// A formula that parsed, ready to draw pictures.
class LoadedFormula {
 public:
  virtual ~LoadedFormula() = default;
  // The symmetry its header names (as written), "" for none.
  virtual std::string symmetry() const = 0;
  // True when it reads a variable before setting it.
  virtual bool reads_before_set() const = 0;
  virtual render::Image draw(const render::Picture& picture, const render::DrawOptions& options,
                             render::DrawStats* stats) = 0;
};

// A LoadedFormula drawn with machines of type FormulaMachine, one made per
// thread by the factory.
template <class FormulaMachine, class Factory>
class MachineFormula : public LoadedFormula {
 public:
  MachineFormula(std::string symmetry, bool reads_before_set, Factory factory)
      : symmetry_(std::move(symmetry)), reads_(reads_before_set), factory_(std::move(factory)) {}
  std::string symmetry() const override { return symmetry_; }
  bool reads_before_set() const override { return reads_; }
  render::Image draw(const render::Picture& picture, const render::DrawOptions& options,
                     render::DrawStats* stats) override {
    return render::draw_picture<FormulaMachine>(picture, factory_, options, stats);
  }

 private:
  std::string symmetry_;
  bool reads_;
  Factory factory_;
};

template <class FormulaMachine, class Factory>
std::unique_ptr<LoadedFormula> make_machine_formula(std::string symmetry, bool reads_before_set,
                                                    Factory factory) {
  return std::make_unique<MachineFormula<FormulaMachine, Factory>>(
      std::move(symmetry), reads_before_set, std::move(factory));
}

// The formula engine as the command uses it: it finds entries in files (for
// the search order) and parses and compiles one.
class FormulaEngine : public render::FormulaFinder {
 public:
  // The formula at `where`; null, with the check's message in `message`,
  // when it does not parse.
  virtual std::unique_ptr<LoadedFormula> load(const render::FormulaLocation& where,
                                              std::string& message) = 0;
};

inline constexpr int kRenderOk = 0;
inline constexpr int kRenderFailed = 1;  // formula, file or output trouble
inline constexpr int kRenderUsage = 2;   // a bad command line (thrown as UsageError)

// The command's name, usage line and options.
extern const CommandDescription kRenderCommand;

// Runs the subcommand; `args` are the words after "render". A bad command
// line throws UsageError.
int render_command(const std::vector<std::string>& args, Platform& platform, FormulaEngine& engine);

}  // namespace tessera::gallery
