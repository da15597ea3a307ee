/*
 * Takes a site directory's lock by a first try that does not wait and, if that finds it busy and
 * the caller allows, a second that does.
 */
#include "site/site_lock.h"

#include "platform/control_bytes.h"

namespace tessera::site {

std::unique_ptr<DirectoryLock> lock_site(Platform& platform, const std::string& site,
                                         const std::string& given, bool wait, Console& console) {
  const std::string shown = escape_control_bytes(given);
  std::unique_ptr<DirectoryLock> lock;
  LockResult got = platform.lock_directory_at(site, LockMode::exclusive, false, lock);
  if (got == LockResult::busy) {
    if (!wait)
      throw SiteBusy("\nAnother tessera-gallery build is using " + shown +
                     ". Try again when it has ended.\n");
    console.write(ConsoleStream::err, "tessera-gallery: another build is using " + shown +
                                          "; waiting until it has ended\n");
    // Flushed before the blocking call, or the message could stay in a buffer for the whole wait.
    console.flush(ConsoleStream::err);
    got = platform.lock_directory_at(site, LockMode::exclusive, true, lock);
  }
  // Both tries end here, so anything but held after the second is an error too.
  if (got != LockResult::held)
    throw SiteError("cannot lock " + given + ": " + platform.error_text(platform.last_error()));
  return lock;
}

}  // namespace tessera::site
