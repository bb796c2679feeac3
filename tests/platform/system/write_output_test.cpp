// Where `-o PATH` writes: into what PATH names when it is a device or a
// FIFO, through a symlink to its target, the standard output for "-", and
// a regular file replaced whole; a failure is reported, never taken for a
// success.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/system.h"

namespace {

namespace fs = std::filesystem;
using platform::system::OutputError;
using platform::system::write_output;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ScratchFolder {
 public:
  ScratchFolder()
      : path_(fs::temp_directory_path() / ("tolvis-output-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // What the folder holds, by name.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  fs::path path_;
};

// The working folder changed for one scope, for what names a file relative
// to it ("-").
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

const std::string text = "{\"values\": 1}\n";

// "-" is the standard output, and no file of that name is made.
TEST(WriteOutput, DashIsTheStandardOutputAndAFailureThereIsReported) {
  ScratchFolder folder;
  InFolder inside(folder.path());
  std::ostringstream out;
  write_output("-", text, out);
  EXPECT_EQ(out.str(), text);
  EXPECT_TRUE(folder.names().empty()) << "a file named '-' was made";

  struct Full : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } full;
  std::ostream closed(&full);
  try {
    write_output("-", text, closed);
    ADD_FAILURE() << "a standard output that takes nothing was taken for a success";
  } catch (const OutputError& e) {
    EXPECT_TRUE(contains(e.what(), "standard output")) << e.what();
  }
}

// Regular files and new names are replaced whole, nothing left beside them;
// a directory is a clear error and stays as it was.
TEST(WriteOutput, RegularFilesAreReplacedWholeAndADirectoryIsRefused) {
  ScratchFolder folder;
  const auto existing = folder.path() / "existing.json";
  std::ofstream(existing) << "old content that is longer than the new one, so that a rest would show\n";
  std::ostringstream out;
  write_output(existing.string(), text, out);
  EXPECT_EQ(content_of(existing), text);
  const auto created = folder.path() / "created.json";
  write_output(created.string(), text, out);
  EXPECT_EQ(content_of(created), text);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"created.json", "existing.json"})) << "nothing left beside";
  EXPECT_EQ(out.str(), "") << "nothing on the standard output";

  const auto directory = folder.path() / "folder";
  fs::create_directories(directory);
  try {
    write_output(directory.string(), text, out);
    ADD_FAILURE() << "a directory was written";
  } catch (const OutputError& e) {
    EXPECT_TRUE(contains(e.what(), directory.string())) << e.what();
    EXPECT_TRUE(contains(e.what(), "is a directory")) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_empty(directory));
}

#if !defined(_WIN32)

// Each kind of thing -o may name, on a POSIX system: what is written where,
// and what the name is afterwards.
TEST(WriteOutput, EachKindOfTargetIsWrittenAsAShellWouldButAtomically) {
  ScratchFolder folder;
  const auto& here = folder.path();
  struct Case {
    const char* what;
    // Makes the target; returns the path to give to -o.
    std::function<fs::path()> make;
    // Empty: the write succeeds.
    std::string failure;
    // What must hold afterwards.
    std::function<void(const fs::path&)> check;
  };
  int fifo_reader = -1;
  // clang-format off
  const Case cases[] = {
      {"a regular file, its permissions kept",
       [&] {
         std::ofstream(here / "private.json") << "old\n";
         fs::permissions(here / "private.json", fs::perms::owner_read | fs::perms::owner_write);
         return here / "private.json";
       },
       "",
       [&](const fs::path& p) {
         EXPECT_EQ(content_of(p), text);
         EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a new name",
       [&] { return here / "new.json"; },
       "",
       [&](const fs::path& p) { EXPECT_EQ(content_of(p), text); }},
      {"a symlink to a regular file",
       [&] {
         std::ofstream(here / "target.json") << "old\n";
         fs::create_symlink("target.json", here / "link.json");
         return here / "link.json";
       },
       "",
       [&](const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p))) << "the link stays a link";
         EXPECT_EQ(fs::read_symlink(p), "target.json");
         EXPECT_EQ(content_of(here / "target.json"), text);
       }},
      {"a symlink to a symlink to a regular file",
       [&] {
         std::ofstream(here / "far.json") << "old\n";
         fs::create_symlink(here / "far.json", here / "near.json");
         fs::create_symlink("near.json", here / "first.json");
         return here / "first.json";
       },
       "",
       [&](const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(here / "near.json")));
         EXPECT_EQ(content_of(here / "far.json"), text);
       }},
      {"a symlink to a name not yet there",
       [&] {
         fs::create_symlink("later.json", here / "dangling.json");
         return here / "dangling.json";
       },
       "",
       [&](const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
         EXPECT_EQ(content_of(here / "later.json"), text);
       }},
      {"a FIFO that someone reads",
       [&] {
         const auto fifo = here / "pipe";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         // Opened for reading first, without waiting: the writer's open
         // then finds its reader, and the text fits the pipe's buffer.
         fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
         EXPECT_GE(fifo_reader, 0);
         return fifo;
       },
       "",
       [&](const fs::path& p) {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p))) << "the FIFO stays a FIFO";
         std::string read(4096, '\0');
         const auto n = ::read(fifo_reader, read.data(), read.size());
         ::close(fifo_reader);
         ASSERT_GT(n, 0);
         read.resize(static_cast<std::size_t>(n));
         EXPECT_EQ(read, text);
       }},
      {"/dev/null",
       [] { return fs::path("/dev/null"); },
       "",
       [](const fs::path& p) { EXPECT_TRUE(fs::is_character_file(fs::symlink_status(p))); }},
      {"/dev/full, which takes nothing",
       [] { return fs::path("/dev/full"); },
       "No space left on device",
       [](const fs::path& p) { EXPECT_TRUE(fs::is_character_file(fs::symlink_status(p))); }},
      {"a symlink to /dev/null",
       [&] {
         fs::create_symlink("/dev/null", here / "nothing");
         return here / "nothing";
       },
       "",
       [](const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
         EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
       }},
      {"a directory",
       [&] {
         fs::create_directories(here / "dir");
         return here / "dir";
       },
       "is a directory",
       [](const fs::path& p) { EXPECT_TRUE(fs::is_directory(fs::symlink_status(p))); }},
  };
  // clang-format on
  int visited = 0;
  for (const auto& c : cases) {
    ++visited;
    const auto path = c.make();
    if (path.parent_path() == "/dev" && !fs::exists(path)) continue;  // a chroot without the devices
    std::ostringstream out;
    try {
      write_output(path.string(), text, out);
      EXPECT_EQ(c.failure, "") << c.what << ": the failure was not reported";
    } catch (const OutputError& e) {
      EXPECT_NE(c.failure, "") << c.what << ": " << e.what();
      EXPECT_TRUE(contains(e.what(), c.failure)) << c.what << ": " << e.what();
      EXPECT_TRUE(contains(e.what(), path.string())) << c.what << ": the message names the file: " << e.what();
    }
    EXPECT_EQ(out.str(), "") << c.what;
    c.check(path);
  }
  EXPECT_EQ(visited, 10);
  // Nothing left beside what the cases made.
  for (const auto& name : folder.names()) EXPECT_FALSE(contains(name, ".new-")) << name;
}

#endif

}  // namespace
