// One build at a time in a site directory: the build holds the directory's
// lock alone (the lock tessera takes on a collection, platform.h) from
// before it looks into the directory to its end, so a second build cannot
// remove what the first one writes. The second waits for the first, saying
// so once, or with --no-wait stops at once.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/platform.h"
#include "site/site_builder.h"

namespace tessera::site {

// The lock of the site directory `site` (which must exist), held until the
// result goes; messages name it as `given`. Throws SiteBusy when another
// build holds it and `wait` is false, SiteError when it cannot be had.
std::unique_ptr<DirectoryLock> lock_site(Platform& platform, const std::string& site,
                                         const std::string& given, bool wait, Console& console);

}  // namespace tessera::site
