/*
 * Checks the in-memory platform that other tests rely on: failure injection first, then files,
 * console, error texts and directory locks. The injection tests use make_call, which performs one
 * numbered call of a chosen kind and hides the set-up it needs, so one loop can cover every kind.
 * The other tests drive a fresh platform directly, setting its public fields by hand to play the
 * part of links, directories or another process. They compare results, error numbers and stored
 * contents, since a failed call must also leave the right state behind.
 */
#include "platform/virtual_platform.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tessera {
namespace {

// Makes one call of the given kind; true when it succeeded.
bool make_call(VirtualPlatform& vp, Call call) {
  // Calls on the platform itself are made here and return; those that need an open file fall
  // through to the second switch. set_file is not a numbered call, so preparing a file does not
  // use up the number that is to fail.
  switch (call) {
    case Call::open: {
      // append_read creates the file when it is missing, so this succeeds on an empty platform.
      auto f = vp.open("probe", OpenMode::append_read);
      return f != nullptr;
    }
    case Call::rename: {
      vp.set_file("from", "x");
      return vp.rename("from", "to");
    }
    case Call::remove: {
      vp.set_file("gone", "x");
      return vp.remove("gone");
    }
    case Call::list: {
      std::vector<std::string> names;
      return vp.list_files("_", ".frm", names);
    }
    case Call::console: return vp.console_write(ConsoleStream::err, "x", 1);
    case Call::status: {
      vp.set_file("there", "x");
      FileStatus status;
      return vp.file_status("there", status);
    }
    case Call::lock: {
      // The lock is local and released on return, so a second call of this kind is not answered
      // with busy.
      std::unique_ptr<DirectoryLock> lock;
      return vp.lock_directory(lock) == LockResult::held;
    }
    default: break;
  }
  // The calls of an open file. Opening it is a call too; count it out.
  std::int64_t calls = vp.calls;
  // The injection settings are put aside while the file is opened; otherwise a fail_at of 1 would
  // hit the open instead of the call under test.
  std::int64_t fail_at = vp.fail_at;
  std::optional<Call> only = vp.fail_only;
  vp.fail_at = 0;
  vp.fail_only.reset();
  // Set afresh each time, so earlier writes or truncations do not carry over.
  vp.set_file("data", "abc");
  auto f = vp.open("data", OpenMode::append_read);
  // Putting the old count back gives the next call the number the open would have had.
  // calls_by_kind is not put back and still includes that open.
  vp.calls = calls;
  vp.fail_at = fail_at;
  vp.fail_only = only;
  char buf[4];
  switch (call) {
    case Call::read: return f->read(buf, sizeof buf) >= 0;
    case Call::write: return f->write("d", 1);
    case Call::seek: return f->seek(1);
    case Call::size: return f->size() >= 0;
    case Call::truncate: return f->truncate(1);
    case Call::close: return f->close();
    case Call::sync: return f->sync();
    // Not reached by the kinds handled above, which have returned already.
    default: return false;
  }
}

const Call kAllCalls[] = {Call::open,     Call::read,  Call::write,  Call::seek,   Call::size,
                          Call::truncate, Call::close, Call::rename, Call::remove, Call::list,
                          Call::console,  Call::sync,  Call::status, Call::lock};
// Guards the length only: a kind added to the enum and to kCallKinds must be added to this list as
// well, or the loops below would pass it over.
static_assert(std::size(kAllCalls) == kCallKinds);

TEST(VirtualPlatformFailures, EveryKindOfCallCanBeFailed) {
  for (Call call : kAllCalls) {
    // A new platform for each kind, so the count starts at 0 and the call made next is number 1.
    VirtualPlatform vp;
    vp.fail_at = 1;
    // Differs from the default EIO, which shows that the number reported is the one that was set.
    vp.failure_errno = ENOSPC;
    EXPECT_FALSE(make_call(vp, call)) << call_name(call);
    EXPECT_EQ(vp.last_error(), ENOSPC) << call_name(call);
    // The description begins with the kind's name, so this also proves that the failure hit the
    // intended call and not a step of its set-up.
    EXPECT_TRUE(vp.failed_call.starts_with(call_name(call))) << vp.failed_call;
    // Only that one call fails.
    EXPECT_TRUE(make_call(vp, call)) << call_name(call);
  }
}

TEST(VirtualPlatformFailures, FailsTheNthCallOnly) {
  for (std::int64_t nth = 1; nth <= 5; ++nth) {
    VirtualPlatform vp;
    vp.fail_at = nth;
    std::vector<bool> results;
    for (int i = 0; i < 5; ++i) results.push_back(make_call(vp, Call::console));
    // Index i holds call i + 1. For nth = 2 the results are true, false, true, true, true.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(results[static_cast<std::size_t>(i)], i + 1 != nth) << nth << " " << i;
    // The failed call is counted like the others.
    EXPECT_EQ(vp.calls, 5);
    EXPECT_EQ(vp.err, "xxxx");  // the failed write wrote nothing
  }
}

TEST(VirtualPlatformFailures, CallsOfAllKindsShareOneCount) {
  VirtualPlatform vp;
  // The third call fails whatever its kind; the numbers beside the calls below show the count.
  vp.fail_at = 3;
  std::vector<std::string> names;
  EXPECT_TRUE(vp.console_write(ConsoleStream::out, "a", 1));  // 1
  auto f = vp.open("f", OpenMode::write);                     // 2
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->write("x", 1));  // 3
  EXPECT_EQ(vp.failed_call, "write f");
  EXPECT_TRUE(f->close());  // 4
  EXPECT_EQ(vp.calls, 4);
  // The failed write is in the count of its kind too.
  EXPECT_EQ(vp.calls_by_kind[static_cast<std::size_t>(Call::write)], 1);
  EXPECT_EQ(vp.calls_by_kind[static_cast<std::size_t>(Call::open)], 1);
}

TEST(VirtualPlatformFailures, FailOnlyNumbersOneKind) {
  VirtualPlatform vp;
  vp.fail_only = Call::write;
  vp.fail_at = 2;
  auto f = vp.open("f", OpenMode::write);  // not numbered
  ASSERT_TRUE(f);
  EXPECT_TRUE(vp.console_write(ConsoleStream::err, "e", 1));  // not numbered
  EXPECT_TRUE(f->write("1", 1));                              // write 1
  EXPECT_TRUE(f->seek(0));                                    // not numbered
  EXPECT_FALSE(f->write("2", 1));                             // write 2 fails
  EXPECT_TRUE(f->write("3", 1));                              // write 3
  // "1" is written and the offset goes back to 0. The failed write leaves the offset and the
  // contents alone, so "3" overwrites the "1" instead of following it.
  EXPECT_EQ(vp.file("f"), "3");
  // Three writes; the open, the console write and the seek were passed over by fail_only.
  EXPECT_EQ(vp.calls, 3);
  EXPECT_EQ(vp.failed_call, "write f");
}

TEST(VirtualPlatformFailures, FailAfterFailsEveryLaterCall) {
  VirtualPlatform vp;
  vp.fail_only = Call::console;
  vp.fail_at = 2;
  vp.fail_after = true;
  std::vector<bool> results;
  for (int i = 0; i < 6; ++i) results.push_back(vp.console_write(ConsoleStream::out, "o", 1));
  // Call 1 is below fail_at, and calls 2 to 6 are at or above it.
  EXPECT_EQ(results, (std::vector<bool>{true, false, false, false, false, false}));
  EXPECT_EQ(vp.out, "o");
  // The first failed call is the one described.
  EXPECT_EQ(vp.failed_call, "console stdout");
  // Other kinds still work.
  EXPECT_TRUE(vp.open("f", OpenMode::write) != nullptr);
}

TEST(VirtualPlatformFailures, NoInjectionByDefault) {
  VirtualPlatform vp;
  // One platform serves all kinds here, so the calls must also get along with files left by those
  // before them.
  for (Call call : kAllCalls) EXPECT_TRUE(make_call(vp, call)) << call_name(call);
  EXPECT_TRUE(vp.failed_call.empty());
}

TEST(VirtualPlatformFiles, OpenModes) {
  VirtualPlatform vp;
  // Reading is the one mode that does not create a missing file, which the check of exists below
  // confirms.
  EXPECT_EQ(vp.open("absent", OpenMode::read), nullptr);
  EXPECT_EQ(vp.last_error(), ENOENT);
  EXPECT_FALSE(vp.exists("absent"));

  auto w = vp.open("new", OpenMode::write);
  ASSERT_TRUE(w);
  EXPECT_TRUE(vp.exists("new"));
  EXPECT_EQ(vp.open_files, 1);
  char buf[8];
  EXPECT_EQ(w->read(buf, sizeof buf), -1);  // a file opened for writing is not read
  EXPECT_EQ(vp.last_error(), EBADF);
  EXPECT_TRUE(w->write("abc", 3));
  EXPECT_TRUE(w->close());
  // w still exists here, so it is close() that counted the file out, not the destructor.
  EXPECT_EQ(vp.open_files, 0);

  auto r = vp.open("new", OpenMode::read);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->write("x", 1));
  EXPECT_EQ(vp.last_error(), EBADF);
  // Three reads walk through "abc": two bytes, then the one that is left although 8 are asked for,
  // then 0 at the end.
  EXPECT_EQ(r->read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(r->read(buf, 8), 1);
  EXPECT_EQ(r->read(buf, 8), 0);
  r.reset();  // dropped without close: no longer counted as open
  EXPECT_EQ(vp.open_files, 0);

  auto a = vp.open("new", OpenMode::append_read);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->seek(0));
  EXPECT_TRUE(a->write("d", 1));  // appends whatever the offset
  EXPECT_EQ(vp.file("new"), "abcd");
  // Cuts "abcd" to "ab"; size() then answers from the shortened data.
  EXPECT_TRUE(a->truncate(2));
  EXPECT_EQ(a->size(), 2);
  EXPECT_TRUE(a->close());

  auto again = vp.open("new", OpenMode::write);
  ASSERT_TRUE(again);
  // Emptied by the open itself, before anything is written.
  EXPECT_EQ(vp.file("new"), "");  // emptied
}

TEST(VirtualPlatformFiles, DirectoriesAndOpenErrors) {
  VirtualPlatform vp;
  vp.directories.insert("_d.frm");
  vp.open_errors["locked.frm"] = EACCES;
  // The file exists, so EACCES can come only from open_errors and not from a missing name.
  vp.set_file("locked.frm", "x");
  for (OpenMode mode : {OpenMode::read, OpenMode::write, OpenMode::append_read}) {
    EXPECT_EQ(vp.open("_d.frm", mode), nullptr);
    EXPECT_EQ(vp.last_error(), EISDIR);
    EXPECT_EQ(vp.open("locked.frm", mode), nullptr);
    EXPECT_EQ(vp.last_error(), EACCES);
  }
  // One of the refused opens was in write mode; the contents survive because the error is returned
  // before the file is emptied.
  EXPECT_EQ(vp.file("locked.frm"), "x");
}

TEST(VirtualPlatformFiles, ListFilesInByteOrder) {
  VirtualPlatform vp;
  // Near misses are mixed in: "_a.FRM" has the suffix in other case, "a.frm" lacks the prefix,
  // "_x.frmx" goes on after the suffix, and "sub/_c.frm" lies in another directory. "_.frm" is the
  // shortest name that fits, with nothing between prefix and suffix.
  for (const char* name : {"_b.frm", "_a.frm", "_A.frm", "_a.FRM", "a.frm", "_vk0_dup.frm",
                           "sub/_c.frm", "_.frm", "_num.frm", "_x.frmx"})
    vp.set_file(name, "");
  // The old entry must disappear: a listing replaces the vector's contents and does not add to
  // them.
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(vp.list_files("_", ".frm", names));
  // In byte order "." comes before the capitals, and those come before the small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"_.frm", "_A.frm", "_a.frm", "_b.frm", "_num.frm",
                                             "_vk0_dup.frm"}));
}

TEST(VirtualPlatformFiles, RenameAndRemove) {
  VirtualPlatform vp;
  vp.set_file("_a.frm", "entries");
  vp.set_file("orderfrm.tmp", "old");
  // The target exists, and its old contents are replaced without an error.
  ASSERT_TRUE(vp.rename("_a.frm", "orderfrm.tmp"));
  EXPECT_FALSE(vp.exists("_a.frm"));
  EXPECT_EQ(vp.file("orderfrm.tmp"), "entries");
  // The name moved away, so a second rename finds no source.
  EXPECT_FALSE(vp.rename("_a.frm", "x"));
  EXPECT_EQ(vp.last_error(), ENOENT);
  ASSERT_TRUE(vp.remove("orderfrm.tmp"));
  EXPECT_FALSE(vp.remove("orderfrm.tmp"));
  EXPECT_EQ(vp.last_error(), ENOENT);
  EXPECT_TRUE(vp.file_names().empty());
}

TEST(VirtualPlatformConsole, StreamsAndTerminal) {
  VirtualPlatform vp;
  EXPECT_TRUE(vp.console_write(ConsoleStream::out, "out", 3));
  // The zero byte in the middle needs the explicit length; text that ended at the first zero would
  // lose the "r".
  EXPECT_TRUE(vp.console_write(ConsoleStream::err, std::string("e\0r", 3).data(), 3));
  EXPECT_EQ(vp.out, "out");
  EXPECT_EQ(vp.err, std::string("e\0r", 3));
  EXPECT_FALSE(vp.console_is_terminal(ConsoleStream::err));
  vp.terminal = true;
  EXPECT_TRUE(vp.console_is_terminal(ConsoleStream::err));
  // Standard output stays a plain stream even with terminal set, so redirected output is the case
  // tests get.
  EXPECT_FALSE(vp.console_is_terminal(ConsoleStream::out));
}

TEST(VirtualPlatformErrors, ErrorTexts) {
  VirtualPlatform vp;
  EXPECT_EQ(vp.error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(vp.error_text(ENOSPC), "No space left on device");
  // A number that stands for no error gets a general text without the number in it.
  EXPECT_EQ(vp.error_text(99999), "Unknown error");
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

TEST(VirtualPlatformFiles, NewFilesLinksAndPermissionBitsGoWithTheirNames) {
  VirtualPlatform vp;
  // Bits other than 0644 are needed here, since those are what a name without an entry reports
  // anyway.
  auto f = vp.create_new("_a.frm", 0640);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->close());
  EXPECT_FALSE(vp.create_new("_a.frm", 0644));
  EXPECT_EQ(vp.last_error(), EEXIST);
  // Set by hand, as no call of the platform makes a link.
  vp.links.insert("_a.frm");
  ASSERT_TRUE(vp.rename("_a.frm", "orderfrm.tmp"));
  FileStatus status;
  ASSERT_TRUE(vp.file_status("orderfrm.tmp", status));
  EXPECT_TRUE(status.is_link);
  // The bits given at creation have followed the file to its new name.
  EXPECT_EQ(status.permissions, 0640u);
  // Nothing of the old name may remain, or it would still seem to exist.
  EXPECT_FALSE(vp.file_status("_a.frm", status));
  EXPECT_EQ(vp.last_error(), ENOENT);
}

TEST(VirtualPlatformFiles, OneDirectoryLockAtATime) {
  VirtualPlatform vp;
  std::unique_ptr<DirectoryLock> first, second;
  EXPECT_EQ(vp.lock_directory(first), LockResult::held);
  EXPECT_EQ(vp.lock_directory(second), LockResult::busy);
  // Destroying the lock object is the release; there is no separate call for it.
  first.reset();
  EXPECT_EQ(vp.lock_directory(second), LockResult::held);
  second.reset();
  // No hold of this platform exists at this point, so the busy answer below comes from the flag
  // alone.
  vp.directory_busy = true;  // another process holds it
  EXPECT_EQ(vp.lock_directory(first), LockResult::busy);
}

TEST(VirtualPlatformFiles, DirectoryLocksAtAPathAreSharedOrExclusive) {
  VirtualPlatform vp;
  vp.directories.insert("coll");
  std::unique_ptr<DirectoryLock> a, b, c;
  ASSERT_EQ(vp.lock_directory_at("coll", LockMode::shared, false, a), LockResult::held);
  EXPECT_EQ(vp.lock_directory_at("coll", LockMode::shared, false, b), LockResult::held);
  EXPECT_EQ(vp.lock_directory_at("coll", LockMode::exclusive, false, c), LockResult::busy);
  // Reading with [] would add an entry for a path that has none, and a path that is present counts
  // as held. Here "coll" has its entry already.
  EXPECT_EQ(vp.shared_holds["coll"], 2);
  a.reset();
  b.reset();
  // The map must be empty and not merely hold a count of 0, or the exclusive request below would
  // be refused.
  EXPECT_TRUE(vp.shared_holds.empty());
  ASSERT_EQ(vp.lock_directory_at("coll", LockMode::exclusive, false, c), LockResult::held);
  EXPECT_EQ(vp.lock_directory_at("coll", LockMode::shared, false, a), LockResult::busy);
  c.reset();
  // The current directory's lock is tessera's.
  ASSERT_EQ(vp.lock_directory_at(".", LockMode::shared, false, a), LockResult::held);
  // A shared hold on "." is enough to refuse lock_directory, which asks for an exclusive one. The
  // lines after it check the opposite order.
  EXPECT_EQ(vp.lock_directory(b), LockResult::busy);
  a.reset();
  ASSERT_EQ(vp.lock_directory(b), LockResult::held);
  EXPECT_EQ(vp.lock_directory_at(".", LockMode::shared, false, a), LockResult::busy);
  // The path is checked before the holds, so a missing directory gives a failure with an error
  // number and not busy.
  EXPECT_EQ(vp.lock_directory_at("missing", LockMode::shared, false, a), LockResult::failed);
  EXPECT_EQ(vp.last_error(), ENOENT);
}

TEST(VirtualPlatformFiles, AWaitingLockLetsTheOtherHolderFinishFirst) {
  VirtualPlatform vp;
  vp.directories.insert("coll");
  vp.busy_directories.insert("coll");
  std::unique_ptr<DirectoryLock> lock;
  // Without waiting, the answer comes at once and on_lock_wait plays no part.
  EXPECT_EQ(vp.lock_directory_at("coll", LockMode::shared, false, lock), LockResult::busy);
  // Nobody frees it: the wait fails instead of hanging the test.
  EXPECT_EQ(vp.lock_directory_at("coll", LockMode::shared, true, lock), LockResult::failed);
  EXPECT_EQ(vp.last_error(), EDEADLK);
  std::vector<std::string> waited;
  // Plays the other holder: it writes a file, then frees the directory. Without the erase the
  // second check would end in EDEADLK again.
  vp.on_lock_wait = [&](const std::string& dir) {
    waited.push_back(dir);
    vp.set_file("coll/_a.frm", "written meanwhile");
    vp.busy_directories.erase(dir);
  };
  EXPECT_EQ(vp.lock_directory_at("coll", LockMode::shared, true, lock), LockResult::held);
  // The callback ran once, with the path as it was given.
  EXPECT_EQ(waited, std::vector<std::string>{"coll"});
  EXPECT_EQ(vp.file("coll/_a.frm"), "written meanwhile");
}

TEST(VirtualPlatformFiles, NamesOfOtherTypesAreNeitherOpenedNorCreatedOver) {
  VirtualPlatform vp;
  // No contents are stored for these names; the entry in types alone makes them exist.
  vp.types["site/index.html.tmp"] = FileType::link;
  vp.types["pic.png"] = FileType::other;
  FileStatus status;
  ASSERT_TRUE(vp.file_status("site/index.html.tmp", status));
  EXPECT_EQ(status.type, FileType::link);
  EXPECT_TRUE(status.is_link);
  // A link in the way counts as an existing name, so the file is not created through it.
  EXPECT_FALSE(vp.create_exclusive("site/index.html.tmp"));
  EXPECT_EQ(vp.last_error(), EEXIST);
  // Removing or renaming onto the name replaces the link itself.
  EXPECT_TRUE(vp.remove("site/index.html.tmp"));
  EXPECT_FALSE(vp.file_status("site/index.html.tmp", status));
  vp.set_file("new.png", "png");
  // The rename drops the target's entry in types, so the name now reports the type of the file
  // that was moved onto it.
  ASSERT_TRUE(vp.rename("new.png", "pic.png"));
  ASSERT_TRUE(vp.file_status("pic.png", status));
  EXPECT_EQ(status.type, FileType::regular);
  vp.directories.insert("dir");
  ASSERT_TRUE(vp.file_status("dir", status));
  EXPECT_EQ(status.type, FileType::directory);
}

TEST(VirtualPlatformFiles, WhereCaseIsIgnoredANameFindsItsFileInAnyCase) {
  VirtualPlatform vp;
  vp.ignore_case = true;
  // Stored with a capital letter; the calls below use other spellings on purpose.
  vp.set_file("_A.frm", "x");
  EXPECT_TRUE(vp.names_ignore_case());
  EXPECT_TRUE(vp.open("_a.frm", OpenMode::read));
  FileStatus status;
  EXPECT_TRUE(vp.file_status("_a.FRM", status));
  // "_A.frm" already takes this name, so no second file may appear that differs only in case.
  EXPECT_FALSE(vp.create_new("_a.frm", 0644));
  ASSERT_TRUE(vp.rename("_a.frm", "_b.frm"));
  // The source was found as "_A.frm" and removed under that name, leaving one file with the new
  // name as given.
  EXPECT_EQ(vp.file_names(), std::vector<std::string>{"_b.frm"});
}

}  // namespace
}  // namespace tessera
