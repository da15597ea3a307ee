#include "run/tessera_main.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <thread>

#include "run/command_line.h"
#include "run/run_context.h"
#include "run/sorting_run.h"

namespace tessera {

int default_workers() {
  // The main thread files; a few more read ahead. Beyond these the filing
  // itself is what the run waits for.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : static_cast<int>(std::min(cores - 1, 4u));
}

int tessera_main(Platform& platform, std::vector<std::string> args, bool use_index, int workers) {
  RunContext ctx(platform, std::move(args));
  ctx.use_index = use_index;
  ctx.workers = workers;
  int code = 0;
  try {
    try {
      parse_command_line(ctx);
      code = sorting_run(ctx);
    } catch (const StreamReadError& e) {
      ctx.diag.read_write_failure(Site(e.site));
    } catch (const std::bad_alloc&) {
      ctx.diag.report_failure("\nUnable to allocate memory: " + platform.error_text(ENOMEM) + "\n",
                              false);
    }
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  // Every stream of the run is closed by now, except the run log's, which
  // the context closes. What is still buffered for the console goes out last;
  // a console that refuses it makes this a failed run.
  ctx.log.stream.reset();
  if (!ctx.console.flush_all() && code == 0) {
    ctx.console.write(ConsoleStream::err, "\nError returned by print function\n");
    ctx.console.flush_all();
    code = 1;
  }
  return code;
}

}  // namespace tessera
