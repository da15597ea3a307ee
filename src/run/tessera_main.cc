#include "run/tessera_main.h"

#include <cerrno>
#include <new>

#include "run/command_line.h"
#include "run/run_context.h"
#include "run/sorting_run.h"

namespace tessera {

int tessera_main(Platform& platform, std::vector<std::string> args, bool use_index) {
  RunContext ctx(platform, std::move(args));
  ctx.use_index = use_index;
  int code = 0;
  try {
    try {
      parse_command_line(ctx);
      sorting_run(ctx);
    } catch (const StreamReadError& e) {
      ctx.diag.read_write_failure(Site(e.site));
    } catch (const std::bad_alloc&) {
      ctx.diag.report_failure(
          "\nUnable to allocate memory: " + platform.error_text(ENOMEM) + "\n", false);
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
