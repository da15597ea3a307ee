#include "reports/run_log.h"

#include "run/run_context.h"

namespace tessera {

void write_log(RunContext&, std::string_view, std::string_view, std::string_view,
               std::string_view) {}

}  // namespace tessera
