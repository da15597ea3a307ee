#include "reports/form_file_summary.h"

#include "run/run_context.h"

namespace tessera {

void count_form_file_entries(RunContext&) {}
void write_summary(RunContext&) {}

}  // namespace tessera
