#include "maintenance/reconstruction.h"

#include "run/run_context.h"

namespace tessera {

std::int64_t reconstruct_file(RunContext&, std::string_view) { return 0; }

}  // namespace tessera
