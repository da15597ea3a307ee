/*
 * Runs PosixPlatform against real files, processes and a pseudo-terminal. The fixture gives each
 * test a fresh current directory, because list_files(), lock_directory() and sync_directory() work
 * on "." and the tests use relative names. The current directory, the umask, the environment and
 * descriptor 2 belong to the whole process, so a test that changes one puts it back. The reason
 * for a failure comes from last_error(), which is plain errno and can be overwritten by a later
 * call. Tests that need a second holder of a lock fork a child.
 */
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_stream.h"

namespace tessera {
namespace {
namespace fs = std::filesystem;

// Runs each test in a fresh directory of its own, as the program runs in
// the current directory.
class PosixPlatformTest : public ::testing::Test {
 protected:
  // mkdtemp() writes the name it chose over the X's in tmpl, so dir_ can be taken from tmpl only
  // afterwards. The old directory is noted before the change, for TearDown() to return to.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tessera-posix-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Leaves the directory before removing it. With the error code, a removal that fails does not
  // throw.
  void TearDown() override {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Binary mode keeps the bytes as given, "\r\n" and "\x1a" included. The stream is closed on
  // return, so the platform sees the whole file.
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  // Gives "" for a missing file as well as for an empty one.
  static std::string read(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Whether tessera's lock of the current directory is busy for another
  // process.
  static bool another_process_finds_the_lock_busy() {
    // The child opens the directory anew, so its request competes with the parent's hold although
    // it was forked from it. It answers by its exit status, 0 for busy, and _exit() keeps it from
    // running the rest of the test program.
    const pid_t child = ::fork();
    if (child == 0) {
      std::unique_ptr<DirectoryLock> theirs;
      ::_exit(PosixPlatform().lock_directory(theirs) == LockResult::busy ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has given no answer and counts as not busy.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  PosixPlatform platform_;
  fs::path dir_, old_;
};

// "_.frm" matches with nothing for the "*": its 5 characters are just the prefix (1) and the
// suffix (4). In byte order "." comes before "B", and "B" before "a". "_link.frm" is listed
// because stat follows it to a regular file, while "_link_to_dir.frm" leads to a directory.
TEST_F(PosixPlatformTest, ListFilesInByteOrderOnlyRegularFilesCaseSensitive) {
  for (const char* name :
       {"_z.frm", "_b.frm", "_a.frm", "_B.frm", "_A.FRM", "_a.Frm", "_vk0_dup.frm", "_.frm",
        "a.frm", "x_a.frm", "_a.frm.bak", ".hidden_a.frm"})
    write(name, "x");
  fs::create_directory("_dir.frm");
  ASSERT_EQ(::mkfifo("_fifo.frm", 0600), 0);
  fs::create_symlink("_dir.frm", "_link_to_dir.frm");
  fs::create_symlink("_a.frm", "_link.frm");
  // The old entry must be gone afterwards: a listing replaces the contents of the vector and does
  // not add to them.
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(platform_.list_files("_", ".frm", names));
  EXPECT_EQ(names, (std::vector<std::string>{"_.frm", "_B.frm", "_a.frm", "_b.frm", "_link.frm",
                                             "_vk0_dup.frm", "_z.frm"}));
}

// A directory's files and its subdirectories: a link to a file counts as
// the file, a link to a directory is no subdirectory (a walk down the tree
// never meets a circle), hidden names are neither.
TEST_F(PosixPlatformTest, ADirectorysFilesAndSubdirectories) {
  fs::create_directories("d/sub/deeper");
  fs::create_directory("d/b");
  fs::create_directory("d/.git");
  // Leads back to the parent of "d". The subdirectory listing uses lstat, which sees the link
  // itself, so "up" is left out.
  fs::create_directory_symlink("..", "d/up");
  write("d/z.frm", "x");
  write("d/.hidden.frm", "x");
  fs::create_symlink("z.frm", "d/a.frm");
  ASSERT_EQ(::mkfifo("d/fifo.frm", 0600), 0);
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(platform_.directory_files("d", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.frm", "z.frm"}));
  // The path may end in "/"; the listing then adds no second one before the names it asks about.
  ASSERT_TRUE(platform_.directory_subdirectories("d/", names));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "sub"}));
  // A path that names a file cannot be opened as a directory, so the call fails rather than giving
  // an empty list.
  EXPECT_FALSE(platform_.directory_subdirectories("d/z.frm", names));
  EXPECT_FALSE(platform_.directory_subdirectories("none", names));
  EXPECT_EQ(platform_.last_error(), ENOENT);
}

TEST_F(PosixPlatformTest, LinksToNothingAmongTheNamesAreNoFilesAndNoFailure) {
  // Their stat fails (no such file, a loop of links), which must not pass
  // for a failure of the listing at its end.
  write("_b.frm", "x");
  // "_nowhere" is never made, so stat fails with ENOENT here; the two loop links point at each
  // other and give ELOOP. list_files() skips names with these two errors, while another stat error
  // would make it return false.
  fs::create_symlink("_nowhere", "_a.frm");
  fs::create_symlink("_loop2.frm", "_loop1.frm");
  fs::create_symlink("_loop1.frm", "_loop2.frm");
  fs::create_symlink("_nowhere", "_z.frm");
  std::vector<std::string> names;
  ASSERT_TRUE(platform_.list_files("_", ".frm", names));
  EXPECT_EQ(names, std::vector<std::string>{"_b.frm"});
}

TEST_F(PosixPlatformTest, AnUnreadableDirectoryFailsTheListingWithItsReason) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root, which lists a directory without read permission all the same";
  write("_a.frm", "x");
  // Write and search permission stay, read permission goes: opendir(".") then fails with EACCES.
  ASSERT_EQ(::chmod(".", 0300), 0);
  std::vector<std::string> names{"stale"};
  const bool listed = platform_.list_files("_", ".frm", names);
  // Saved before chmod() runs, which could change errno. The permissions come back before the
  // checks, and TearDown() needs them to remove the directory's contents.
  const int error = platform_.last_error();
  ::chmod(".", 0700);
  EXPECT_FALSE(listed);
  EXPECT_EQ(error, EACCES);
  // The vector is cleared before the directory is opened, so a failure leaves no old names in it.
  EXPECT_TRUE(names.empty());
}

// An empty directory is a success with no names, unlike one that cannot be read, which gives
// false.
TEST_F(PosixPlatformTest, ListFilesInAnEmptyDirectory) {
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(platform_.list_files("_", ".frm", names));
  EXPECT_TRUE(names.empty());
}

// With OpenMode::read the system opens a directory without complaint, and it is the check of the
// file type that turns it into EISDIR. The two writing modes are refused by the system's open
// itself.
TEST_F(PosixPlatformTest, OpeningADirectoryFailsWithEisdir) {
  fs::create_directory("_a.frm");
  for (OpenMode mode : {OpenMode::read, OpenMode::write, OpenMode::append_read}) {
    // Cleared so that the EISDIR of the round before cannot pass for this round's.
    errno = 0;
    EXPECT_EQ(platform_.open("_a.frm", mode), nullptr);
    EXPECT_EQ(platform_.last_error(), EISDIR);
    EXPECT_EQ(platform_.error_text(platform_.last_error()), "Is a directory");
  }
}

TEST_F(PosixPlatformTest, AFifoDoesNotHang) {
  ASSERT_EQ(::mkfifo("pipe.frm", 0600), 0);
  // Nothing ever writes to or reads from the FIFO: a blocking open would
  // wait for ever, and the alarm would end the test program.
  ::alarm(10);
  // Reading and append_read get a descriptor at once and are then turned down because a FIFO is no
  // regular file. Writing fails in the open itself, since a non-blocking open for writing needs a
  // reader at the other end.
  for (OpenMode mode : {OpenMode::read, OpenMode::append_read, OpenMode::write})
    EXPECT_EQ(platform_.open("pipe.frm", mode), nullptr);
  ::alarm(0);
  EXPECT_NE(platform_.last_error(), 0);
}

TEST_F(PosixPlatformTest, MissingFileAndErrorTexts) {
  EXPECT_EQ(platform_.open("nothere.frm", OpenMode::read), nullptr);
  EXPECT_EQ(platform_.last_error(), ENOENT);
  EXPECT_EQ(platform_.error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(platform_.error_text(99999), "Unknown error");
  // Opening for reading must not create the file, as the two other modes would.
  EXPECT_FALSE(fs::exists("nothere.frm"));
}

// Takes one file through its life: written, appended to, cut, emptied, renamed and removed. Each
// step relies on what the one before it left.
TEST_F(PosixPlatformTest, FileOperations) {
  auto w = platform_.open("f", OpenMode::write);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->write("hello", 5));
  // The bytes count at once, before the close, because write() hands them to the system without a
  // buffer of its own.
  EXPECT_EQ(w->size(), 5);
  EXPECT_TRUE(w->close());

  auto a = platform_.open("f", OpenMode::append_read);
  ASSERT_TRUE(a);
  char buf[16];
  // An append_read file starts at offset 0, so the first read gives all of "hello".
  EXPECT_EQ(a->read(buf, sizeof buf), 5);
  EXPECT_TRUE(a->seek(0));
  EXPECT_TRUE(a->write("!", 1));  // appended whatever the offset
  // The append has moved the offset to the end, so it must be set again before reading. From
  // offset 1 of "hello!" 5 bytes are left: "ello!".
  EXPECT_TRUE(a->seek(1));
  EXPECT_EQ(a->read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "ello!");
  EXPECT_TRUE(a->truncate(2));
  EXPECT_TRUE(a->close());
  EXPECT_EQ(read("f"), "he");

  auto again = platform_.open("f", OpenMode::write);
  ASSERT_TRUE(again);
  // Destroyed without close(): the destructor releases the descriptor. After a close() it would
  // find -1 and do nothing.
  again.reset();
  EXPECT_EQ(read("f"), "");  // emptied

  EXPECT_TRUE(platform_.rename("f", "g"));
  EXPECT_FALSE(fs::exists("f"));
  EXPECT_FALSE(platform_.rename("f", "g"));
  EXPECT_EQ(platform_.last_error(), ENOENT);
  EXPECT_TRUE(platform_.remove("g"));
  EXPECT_FALSE(platform_.remove("g"));
  EXPECT_EQ(platform_.last_error(), ENOENT);
}

TEST_F(PosixPlatformTest, NewFilesGetExactlyTheirPermissionBitsAndNeverReplaceOne) {
  // This umask would leave 0600 of the 0664 asked for, so the test passes only if create_new()
  // sets the bits again after creating the file. It is put back at once, before a failing ASSERT
  // could leave the test early.
  const mode_t old_mask = ::umask(077);
  auto f = platform_.create_new("_a.frm", 0664);
  ::umask(old_mask);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->write("x", 1));
  EXPECT_TRUE(f->sync());
  EXPECT_TRUE(f->close());
  struct stat st;
  ASSERT_EQ(::stat("_a.frm", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  // The second creation fails without touching the file: its "x" is still there, and its bits are
  // not changed to 0644.
  EXPECT_FALSE(platform_.create_new("_a.frm", 0644));
  EXPECT_EQ(platform_.last_error(), EEXIST);
  EXPECT_EQ(read("_a.frm"), "x");
  EXPECT_TRUE(platform_.sync_directory());
}

TEST_F(PosixPlatformTest, StatusTellsLinksAndPermissionBits) {
  write("plain.frm", "abc");
  ::chmod("plain.frm", 0600);
  write("linked.frm", "");
  // The file now has two names and a link count of 2. Both are ordinary directory entries, so only
  // the count tells file_status() to set is_link.
  fs::create_hard_link("linked.frm", "other.frm");
  fs::create_symlink("plain.frm", "symbolic.frm");
  FileStatus status;
  ASSERT_TRUE(platform_.file_status("plain.frm", status));
  EXPECT_FALSE(status.is_link);
  EXPECT_EQ(status.permissions, 0600u);
  EXPECT_EQ(status.size, 3);
  ASSERT_TRUE(platform_.file_status("linked.frm", status));
  EXPECT_TRUE(status.is_link);
  // The link itself is examined, not "plain.frm", which it points to and which is_link was false
  // for.
  ASSERT_TRUE(platform_.file_status("symbolic.frm", status));
  EXPECT_TRUE(status.is_link);
  EXPECT_FALSE(platform_.file_status("missing.frm", status));
  EXPECT_EQ(platform_.last_error(), ENOENT);
}

// The lock belongs to the opened directory, not to the process. Each lock_directory() opens "."
// again, so two calls in one process compete just as two processes do.
TEST_F(PosixPlatformTest, TheDirectoryLockIsExclusiveAndGoesWithItsHolder) {
  std::unique_ptr<DirectoryLock> first, second;
  ASSERT_EQ(platform_.lock_directory(first), LockResult::held);
  // A second hold, even from this process, finds it taken.
  EXPECT_EQ(platform_.lock_directory(second), LockResult::busy);
  EXPECT_TRUE(another_process_finds_the_lock_busy());
  // Destroying the lock object closes its descriptor, and that gives up the hold.
  first.reset();
  EXPECT_EQ(platform_.lock_directory(second), LockResult::held);
  // A holder killed while it holds the lock leaves it free.
  second.reset();
  // The parent has dropped its hold before the fork: a child would inherit the descriptor, and its
  // own request would find the lock busy.
  const pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<DirectoryLock> theirs;
    PosixPlatform().lock_directory(theirs);
    ::pause();
    ::_exit(0);
  }
  // Waits for the child's hold to show, with up to 200 tries 5 ms apart, about a second. A probe
  // that got the lock is released before the sleep, so the child can take it meanwhile.
  for (int i = 0; i < 200; ++i) {
    std::unique_ptr<DirectoryLock> probe;
    if (platform_.lock_directory(probe) == LockResult::busy) break;
    probe.reset();
    ::usleep(5000);
  }
  ::kill(child, SIGKILL);
  // Once waitpid() returns, the child is gone and its descriptors are closed, so the next request
  // needs no retry.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(platform_.lock_directory(first), LockResult::held);
}

// Readers share the lock of a directory and keep its one writer out, in
// this process and in another; a reader that waits gets the lock as soon
// as the writer has gone.
TEST_F(PosixPlatformTest, SharedDirectoryLocksLetEachOtherInAndKeepTheExclusiveOneOut) {
  fs::create_directory("coll");
  std::unique_ptr<DirectoryLock> reader, other_reader, writer;
  ASSERT_EQ(platform_.lock_directory_at("coll", LockMode::shared, false, reader), LockResult::held);
  EXPECT_EQ(platform_.lock_directory_at("coll", LockMode::shared, false, other_reader),
            LockResult::held);
  EXPECT_EQ(platform_.lock_directory_at("coll", LockMode::exclusive, false, writer),
            LockResult::busy);
  // From inside "coll", lock_directory() asks for "." and meets the holds taken under the name
  // "coll": the lock is on the directory, whatever path leads to it.
  fs::current_path("coll");
  EXPECT_EQ(platform_.lock_directory(writer), LockResult::busy);
  EXPECT_TRUE(another_process_finds_the_lock_busy());
  // Both readers have to go; one shared hold is enough to keep the writer out.
  reader.reset();
  other_reader.reset();
  ASSERT_EQ(platform_.lock_directory(writer), LockResult::held);
  fs::current_path("..");
  EXPECT_EQ(platform_.lock_directory_at("coll", LockMode::shared, false, reader), LockResult::busy);
  writer.reset();

  // A writer in another process for a moment; the reader waits for it.
  int ready[2];
  // The child reports through this pipe once it has tried for the lock, so the parent does not ask
  // before the child holds it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<DirectoryLock> theirs;
    const bool held = PosixPlatform().lock_directory_at("coll", LockMode::exclusive, false,
                                                        theirs) == LockResult::held;
    (void)!::write(ready[1], held ? "y" : "n", 1);
    ::usleep(100000);
    ::_exit(0);
  }
  char said = 0;
  // Blocks until the child has written its byte: "y" if it got the lock, "n" if not.
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  // The child keeps its hold for 100 ms after reporting. Within that time a request without
  // waiting is busy, and the next one, which waits, returns when the child's exit drops the lock.
  EXPECT_EQ(platform_.lock_directory_at("coll", LockMode::shared, false, reader), LockResult::busy);
  EXPECT_EQ(platform_.lock_directory_at("coll", LockMode::shared, true, reader), LockResult::held);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Waiting applies only to a lock held by another. A directory that cannot be opened fails at
  // once.
  EXPECT_EQ(platform_.lock_directory_at("missing", LockMode::shared, true, other_reader),
            LockResult::failed);
  EXPECT_EQ(platform_.last_error(), ENOENT);
}

// Exclusive creation never goes through a link, dangling or not, and keeps
// the umask's say over the permission bits.
TEST_F(PosixPlatformTest, ExclusiveCreationRefusesEveryNameThereAndFollowsNoLink) {
  write("target.frm", "theirs");
  fs::create_symlink("target.frm", "link.png");
  // Neither "nowhere" nor the file in it exists. Creation must stop at the link's own name with
  // EEXIST; following the link would give ENOENT instead.
  fs::create_symlink("nowhere/file", "dangling.png");
  for (const char* name : {"link.png", "dangling.png", "target.frm"}) {
    EXPECT_FALSE(platform_.create_exclusive(name)) << name;
    EXPECT_EQ(platform_.last_error(), EEXIST) << name;
  }
  EXPECT_EQ(read("target.frm"), "theirs");
  EXPECT_FALSE(fs::exists("nowhere"));
  // Of the 0666 a new file starts with, a umask of 027 leaves 0640. Unlike create_new(),
  // create_exclusive() does not set the bits again.
  const mode_t old_mask = ::umask(027);
  auto f = platform_.create_exclusive("new.png");
  ::umask(old_mask);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->write("png", 3));
  EXPECT_TRUE(f->close());
  struct stat st;
  ASSERT_EQ(::stat("new.png", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read("new.png"), "png");
}

TEST_F(PosixPlatformTest, StatusTellsWhatANameIs) {
  write("plain", "x");
  fs::create_directory("folder");
  // Points to a directory but must be reported as a link, because file_status() looks at the name
  // itself.
  fs::create_symlink("folder", "link");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const std::pair<const char*, FileType> cases[] = {{"plain", FileType::regular},
                                                    {"folder", FileType::directory},
                                                    {"link", FileType::link},
                                                    {"fifo", FileType::other},
                                                    {"/dev/null", FileType::other}};
  for (const auto& [name, type] : cases) {
    FileStatus status;
    ASSERT_TRUE(platform_.file_status(name, status)) << name;
    EXPECT_EQ(status.type, type) << name;
  }
}

TEST_F(PosixPlatformTest, NamesAreTakenAsTyped) {
  write("Mixed.FRM", "x");
  EXPECT_TRUE(platform_.open("Mixed.FRM", OpenMode::read));
  // This name is missing only where the file system tells letter case apart; open() passes it on
  // unchanged.
  EXPECT_EQ(platform_.open("mixed.frm", OpenMode::read), nullptr);
  EXPECT_EQ(platform_.last_error(), ENOENT);
  fs::create_directory("sub");
  write("sub/a.frm", "y");
  EXPECT_TRUE(platform_.open((dir_ / "sub/a.frm").string(), OpenMode::read));
}

TEST_F(PosixPlatformTest, TextStreamOnRealFiles) {
  // Opening the stream already removes the final "\x1a" from the file, as the read() below shows
  // while the stream is still open. Text appended later therefore follows the last line directly.
  write("_a.frm", "\r\nA {\r\n}\r\n\x1a");
  {
    auto s = TextStream::open(platform_, "_a.frm", OpenMode::append_read);
    ASSERT_TRUE(s);
    EXPECT_EQ(read("_a.frm"), "\r\nA {\r\n}\r\n");
    std::string text;
    // get() returns an int, compared with kEof before it is narrowed to a char. Each "\r\n" of the
    // file arrives as a single "\n".
    for (int c = s->get(); c != kEof; c = s->get()) text.push_back(static_cast<char>(c));
    EXPECT_EQ(text, "\nA {\n}\n");
    ASSERT_TRUE(s->write("\nB {\n}\n"));
    // Reading and writing share one stream, so it goes back to the start to read the first line
    // again after the append.
    ASSERT_TRUE(s->rewind());
    EXPECT_EQ(s->get(), '\n');
    EXPECT_EQ(s->get(), 'A');
    ASSERT_TRUE(s->close());
  }
  // The appended "\n" characters are stored as "\r\n", like the lines that were there before.
  EXPECT_EQ(read("_a.frm"), "\r\nA {\r\n}\r\n\r\nB {\r\n}\r\n");
}

TEST_F(PosixPlatformTest, ClockAndConsole) {
  std::int64_t now = platform_.now_seconds();
  EXPECT_GT(now, 1600000000);
  CalendarTime t = platform_.local_now();
  // The system counts years from 1900 and months from 0. Without local_now()'s corrections the
  // year would fail here, and January would fail as month 0.
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LE(t.hour, 23);
  // With no bytes to write the loop in write_all() does not run, so the call succeeds without
  // using the descriptor.
  EXPECT_TRUE(platform_.console_write(ConsoleStream::out, "", 0));
}

// Standard error on a pseudo-terminal, and the locale variables as given,
// for one test; both are put back afterwards.
class StderrOnTerminal {
 public:
  // saved_ is set only after openpty() has succeeded and so also serves ready(). If it fails, the
  // descriptors stay -1 and env_ stays empty, and the destructor has nothing to undo.
  StderrOnTerminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    saved_ = ::dup(2);
    ::dup2(slave_, 2);
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // The value is copied, because a later setenv() may invalidate the pointer from getenv().
      // nullopt records a variable that was not set, which is not the same as an empty one.
      env_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~StderrOnTerminal() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // env_ holds the values in the order of kNames, so the index pairs them. Counting to
    // env_.size() restores only what was saved.
    for (std::size_t i = 0; i < env_.size(); ++i) set(kNames[i], env_[i]);
  }
  bool ready() const { return saved_ >= 0; }
  // LC_ALL, LC_CTYPE and LANG; nullopt removes the variable.
  static void locale(std::optional<std::string> all, std::optional<std::string> ctype,
                     std::optional<std::string> lang) {
    set("LC_ALL", all);
    set("LC_CTYPE", ctype);
    set("LANG", lang);
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  int master_ = -1, slave_ = -1, saved_ = -1;
  std::vector<std::optional<std::string>> env_;
};

TEST_F(PosixPlatformTest, Utf8TerminalFollowsTheLocaleTheEnvironmentNames) {
  using std::nullopt;
  // The first variable set in the order LC_ALL, LC_CTYPE, LANG decides: "C" in LC_ALL gives false
  // even when LANG is "C.UTF-8".
  struct Case {
    std::optional<std::string> all, ctype, lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullopt, nullopt, true},
      {nullopt, "C.UTF-8", nullopt, true},
      {nullopt, nullopt, "C.UTF-8", true},
      {"C", nullopt, "C.UTF-8", false},  // LC_ALL comes first
      {nullopt, "C", "C.UTF-8", false},  // then LC_CTYPE
      {"C", nullopt, nullopt, false},
      {"POSIX", nullopt, nullopt, false},
      {nullopt, nullopt, nullopt, false},
      {"xx_NOWHERE.UTF-8", nullopt, nullopt, false},  // not installed: the C locale
  };
  {
    StderrOnTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    ASSERT_TRUE(platform_.console_is_terminal(ConsoleStream::err));
    for (const Case& c : cases) {
      StderrOnTerminal::locale(c.all, c.ctype, c.lang);
      EXPECT_EQ(platform_.console_is_utf8_terminal(ConsoleStream::err), c.utf8)
          << c.all.value_or("-") << " " << c.ctype.value_or("-") << " " << c.lang.value_or("-");
    }
    // Standard output is no terminal here, whatever the locale.
    StderrOnTerminal::locale("C.UTF-8", nullopt, nullopt);
    // Run from a terminal, descriptor 1 really is one, and the check would not hold; it is made
    // only when output is redirected.
    if (!::isatty(1)) {
      EXPECT_FALSE(platform_.console_is_utf8_terminal(ConsoleStream::out));
    }
  }
  // The question leaves the program's own locale alone.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  // With a null pointer setlocale() only reports the current locale. A program starts in "C", so
  // any other answer would mean the question had changed it.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

// The locale names UTF-8 here, so only the missing terminal can make the answer false.
TEST_F(PosixPlatformTest, RedirectedStandardErrorIsNoUtf8Terminal) {
  write("err.txt", "");
  int file = ::open("err.txt", O_WRONLY);
  ASSERT_GE(file, 0);
  int saved = ::dup(2);
  ::dup2(file, 2);
  const char* all = std::getenv("LC_ALL");
  // Copied before setenv() replaces the value that the pointer refers to.
  const std::string old_all = all ? all : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // Kept in a variable and checked only after LC_ALL and descriptor 2 are back as they were.
  const bool utf8 = platform_.console_is_utf8_terminal(ConsoleStream::err);
  if (all)
    ::setenv("LC_ALL", old_all.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_FALSE(utf8);
}

}  // namespace
}  // namespace tessera
