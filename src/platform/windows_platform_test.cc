// The Windows platform on a real file system: built only by the Windows
// build and run under wine (cmake/windows_tests.cmake).
#include "platform/windows_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tessera {
namespace {

// A fresh folder in the system's temporary folder, removed at the end.
class Folder {
 public:
  // The process id and the running count keep folders apart, both for several tests in one process
  // and for two runs at once: the first folder of process 1234 is tessera-test-1234-1.
  Folder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name follows without one.
    path_ = from_wide(temp) + "tessera-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++count_);
    ::CreateDirectoryW(to_wide(path_).c_str(), nullptr);
  }
  ~Folder() {
    // One level only is emptied. RemoveDirectoryW takes nothing but an empty directory, so a test
    // that put files in a subfolder would leave that and this folder behind.
    std::vector<std::string> names;
    list_entries(path_, names);
    for (const std::string& n : names) {
      // DeleteFileW refuses a read-only file, so the attributes are reset first; it refuses a
      // directory too, which then goes to RemoveDirectoryW.
      const std::wstring full = to_wide(*this / n);
      ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!::DeleteFileW(full.c_str())) ::RemoveDirectoryW(full.c_str());
    }
    ::RemoveDirectoryW(to_wide(path_).c_str());
  }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  const std::string& path() const { return path_; }

 private:
  static inline int count_ = 0;
  std::string path_;
};

// A failed ASSERT returns from this helper only: the test is marked failed but carries on without
// the file.
void make_file(WindowsPlatform& p, const std::string& path, const std::string& bytes) {
  std::unique_ptr<File> f = p.open(path, OpenMode::write);
  ASSERT_TRUE(f) << path;
  ASSERT_TRUE(f->write(bytes.data(), bytes.size()));
  ASSERT_TRUE(f->close());
}

// Reads once, at most 64 bytes, so longer contents would come back cut short. A file that can't be
// opened gives "(none)", while an empty file and a failed read both give an empty string.
std::string contents(WindowsPlatform& p, const std::string& path) {
  std::unique_ptr<File> f = p.open(path, OpenMode::read);
  if (!f) return "(none)";
  std::string s(64, '\0');
  const long n = f->read(s.data(), s.size());
  s.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  f->close();
  return s;
}

TEST(WindowsPlatform, ADirectorysOrdinaryFilesInByteOrder) {
  WindowsPlatform p;
  Folder dir;
  for (const char* name : {"b.frm", "A.frm", "caf\xC3\xA9.frm", ".dot.frm", "hidden.frm"})
    make_file(p, dir / name, "x");
  ::SetFileAttributesW(to_wide(dir / "hidden.frm").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ::CreateDirectoryW(to_wide(dir / "sub.frm").c_str(), nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(p.directory_files(dir.path(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"A.frm", "b.frm", "caf\xC3\xA9.frm"}));
  // The vector still holds the first call's names: 3 and not 6 shows that a call replaces them,
  // and that a trailing backslash is accepted.
  ASSERT_TRUE(p.directory_files(dir.path() + "\\", names));
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(p.is_directory(dir.path()));
  EXPECT_TRUE(p.is_directory(dir / "sub.frm"));
  EXPECT_FALSE(p.is_directory(dir / "b.frm"));
  EXPECT_FALSE(p.is_directory(dir / "gone"));
  EXPECT_FALSE(p.directory_files(dir / "gone", names));
  EXPECT_EQ(p.last_error(), ENOENT);
}

TEST(WindowsPlatform, AnExclusiveFileIsNeverOneThatIsThere) {
  WindowsPlatform p;
  Folder dir;
  make_file(p, dir / "there", "old");
  EXPECT_FALSE(p.create_exclusive(dir / "there"));
  EXPECT_EQ(p.last_error(), EEXIST);
  // The refusal has to leave the old bytes alone; a create that emptied the file before failing
  // would show here.
  EXPECT_EQ(contents(p, dir / "there"), "old");
  std::unique_ptr<File> f = p.create_exclusive(dir / "new");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->write("abc", 3));
  EXPECT_TRUE(f->close());
  EXPECT_EQ(contents(p, dir / "new"), "abc");
}

TEST(WindowsPlatform, TheGallerysRenamesReplaceAndTesserasDoNot) {
  Folder dir;
  WindowsPlatform tessera;
  WindowsPlatform::Options options;
  options.replacing_renames = true;
  WindowsPlatform gallery(options);
  make_file(tessera, dir / "page", "old");
  make_file(tessera, dir / "page.tmp", "new");
  // The refused rename must leave page.tmp in place as well, since the gallery's rename needs it
  // as its source.
  EXPECT_FALSE(tessera.rename(dir / "page.tmp", dir / "page"));
  EXPECT_EQ(contents(tessera, dir / "page"), "old");
  EXPECT_TRUE(gallery.rename(dir / "page.tmp", dir / "page"));
  EXPECT_EQ(contents(tessera, dir / "page"), "new");
  // A file made exclusively is renamed over another while it is open, and
  // what is written to it afterwards lands under its new name.
  std::unique_ptr<File> cache = gallery.create_exclusive(dir / "cache.tmp");
  ASSERT_TRUE(cache);
  ASSERT_TRUE(cache->write("mark\n", 5));
  EXPECT_TRUE(gallery.rename(dir / "cache.tmp", dir / "page"));
  ASSERT_TRUE(cache->write("line\n", 5));
  ASSERT_TRUE(cache->close());
  // Five bytes went in before the rename and five after it, through the same open file; both lines
  // have to be here in place of "new".
  EXPECT_EQ(contents(tessera, dir / "page"), "mark\nline\n");
}

// A hold belongs to the thread that took it: another process is played by
// another thread.
LockResult hold_on_another_thread(WindowsPlatform& p, const std::string& dir, LockMode mode,
                                  std::unique_ptr<DirectoryLock>& lock) {
  // The join comes before the return, so the references captured by the thread stay valid and its
  // result can be read without a race. The lock outlives the thread in the caller's pointer.
  LockResult got = LockResult::failed;
  std::thread([&] { got = p.lock_directory_at(dir, mode, false, lock); }).join();
  return got;
}

TEST(WindowsPlatform, ReadersShareADirectoryAndKeepAWriterOut) {
  WindowsPlatform p;
  Folder dir;
  std::unique_ptr<DirectoryLock> first, second, writer;
  ASSERT_EQ(p.lock_directory_at(dir.path(), LockMode::shared, false, first), LockResult::held);
  EXPECT_EQ(hold_on_another_thread(p, dir.path(), LockMode::shared, second), LockResult::held);
  EXPECT_EQ(hold_on_another_thread(p, dir.path(), LockMode::exclusive, writer), LockResult::busy);
  first.reset();
  // One of the two readers is left, and that is enough to keep the writer out.
  EXPECT_EQ(hold_on_another_thread(p, dir.path(), LockMode::exclusive, writer), LockResult::busy);
  second.reset();
  // The readers have gone: a writer (tessera's own lock) has the directory.
  std::thread([&] {
    // The reader's thread starts and ends within this one, so the writer's lock is held throughout
    // the reader's attempt.
    std::unique_ptr<DirectoryLock> tessera;
    EXPECT_EQ(p.lock_directory_at(dir.path(), LockMode::exclusive, false, tessera),
              LockResult::held);
    std::unique_ptr<DirectoryLock> reader;
    // A reader elsewhere meanwhile is kept waiting, and told busy.
    std::thread([&] {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(p.lock_directory_at(dir.path(), LockMode::shared, false, reader), LockResult::busy);
      // Only a lower bound is checked, so a slow machine can't make this fail.
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    }).join();
  }).join();
}

TEST(WindowsPlatform, AWriterThatWaitsHasTheDirectoryOnceTheReadersHaveGone) {
  WindowsPlatform p;
  Folder dir;
  std::unique_ptr<DirectoryLock> reader;
  ASSERT_EQ(p.lock_directory_at(dir.path(), LockMode::shared, false, reader), LockResult::held);
  // Atomic because the main thread reads it while the writer may be storing to it.
  std::atomic<LockResult> got{LockResult::failed};
  std::thread writer([&] {
    std::unique_ptr<DirectoryLock> lock;
    got = p.lock_directory_at(dir.path(), LockMode::exclusive, true, lock);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A call that had returned failed would look the same here; the last check tells the two apart.
  // No ASSERT stands between the thread's start and its join, as returning with the thread
  // unjoined would end the program.
  EXPECT_EQ(got, LockResult::failed);  // still waiting
  // Has to come before the join, which would otherwise wait for a writer that is itself waiting
  // for this reader.
  reader.reset();
  writer.join();
  EXPECT_EQ(got, LockResult::held);
}

}  // namespace
}  // namespace tessera
