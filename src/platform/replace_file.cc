/*
 * Each step runs only if those before it succeeded, except the close, and the first error is
 * copied out before the cleanup.
 */
#include "platform/replace_file.h"

#include <cerrno>

namespace tessera {

std::unique_ptr<File> create_temporary(Platform& platform, const std::string& temp) {
  std::unique_ptr<File> f = platform.create_exclusive(temp);
  if (f || platform.last_error() != EEXIST) return f;
  // ENOENT means the name went away in between, which is just as good; the creation is retried
  // once only.
  if (!platform.remove(temp) && platform.last_error() != ENOENT) return nullptr;
  return platform.create_exclusive(temp);
}

bool replace_file(Platform& platform, const std::string& path, const std::string& temp,
                  std::string_view bytes, ReplaceFailure& failure) {
  std::unique_ptr<File> f = create_temporary(platform, temp);
  if (!f) {
    failure = {ReplaceStep::create, platform.last_error()};
    return false;
  }
  bool ok = f->write(bytes.data(), bytes.size());
  if (!ok) failure = {ReplaceStep::write, platform.last_error()};
  // Closed even after a failed write, whose error is then kept.
  if (!f->close() && ok) {
    ok = false;
    failure = {ReplaceStep::write, platform.last_error()};
  }
  if (ok && !platform.rename(temp, path)) {
    ok = false;
    failure = {ReplaceStep::rename, platform.last_error()};
  }
  if (!ok) platform.remove(temp);
  return ok;
}

}  // namespace tessera
