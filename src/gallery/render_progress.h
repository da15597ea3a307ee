// What tessera-gallery render shows while it draws: on a terminal, one line
// on standard error that rewrites itself with the pass and the rows done, at
// most every kProgressEveryMs (a quick picture shows none); redirected,
// nothing. Afterwards the line naming the file written, its size and the
// time taken, on standard output, whatever the streams are.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "render/draw_progress.h"

namespace tessera::gallery {

class RenderProgress : public render::DrawProgress {
 public:
  static constexpr std::int64_t kProgressEveryMs = 200;

  // The clock starts now.
  explicit RenderProgress(Platform& platform);
  void rows_done(int pass, int passes, int done, int rows) override;
  // Wipes the progress line, if one is shown, before other output.
  void clear();
  // "FILE: WxH pixels, N bytes in S.SS s", the time since the start.
  std::string written_line(const std::string& file, int width, int height, std::size_t bytes);

 private:
  void show(const std::string& text);

  Platform& platform_;
  const bool terminal_;
  const std::int64_t started_;
  std::mutex mutex_;
  std::int64_t shown_at_;
  std::size_t shown_width_ = 0;                      // of the line on the terminal
  int pass_ = 0, passes_ = 0, done_ = 0, rows_ = 0;  // the last told
};

}  // namespace tessera::gallery
