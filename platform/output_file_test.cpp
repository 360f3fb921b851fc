#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

namespace {

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rm_output_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  // Every name in the folder, hidden ones included.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    DIR* folder = ::opendir(dir_.c_str());
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(folder);
    return names;
  }

  static std::string read(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Runs `body` in a child process and returns its wait status.
  static int in_child(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  std::string dir_;
};

TEST_F(Outputs, TemporaryNameKeepsFolderAndExtension) {
  const std::string name = temporary_path("out/tracks.shp");
  EXPECT_THAT(name, ::testing::MatchesRegex("out/\\.tracks\\.[0-9]+-[0-9]+\\.tmp\\.shp"));
  EXPECT_NE(temporary_path("out/tracks.shp"), name);
  EXPECT_THAT(temporary_path("noext"), ::testing::MatchesRegex("\\.noext\\.[0-9]+-[0-9]+\\.tmp"));
}

TEST_F(Outputs, AFileAppearsOnlyWhenCommitted) {
  {
    output_file unfinished;
    ASSERT_TRUE(unfinished.open(at("m.txt")).is_ok());
    ASSERT_TRUE(unfinished.write("0 0\n").is_ok());
    EXPECT_EQ(listing().size(), 1u);
    EXPECT_EQ(listing().count("m.txt"), 0u);
  }
  EXPECT_TRUE(listing().empty());
  output_file finished;
  ASSERT_TRUE(finished.open(at("m.txt")).is_ok());
  ASSERT_TRUE(finished.write("0 0\n").is_ok());
  ASSERT_TRUE(finished.commit().is_ok());
  EXPECT_EQ(listing(), std::set<std::string>{"m.txt"});
  EXPECT_EQ(read(at("m.txt")), "0 0\n");
}

// A missing folder is reported for the name the user gave.
TEST_F(Outputs, ErrorsNameTheUsersPathOnly) {
  output_file nowhere;
  const Status missing = nowhere.open(at("none/m.txt"));
  EXPECT_EQ(missing.message(), "create " + at("none/m.txt") + ": No such file or directory");
  EXPECT_EQ(missing.kind(), status_kind::kIo);
  EXPECT_EQ(missing.errno_value(), ENOENT);
  ASSERT_EQ(::mkdir(at("d.txt").c_str(), 0755), 0);
  output_file folder;
  const Status directory = folder.open(at("d.txt"));
  EXPECT_EQ(directory.message(), "create " + at("d.txt") + ": Is a directory");
  EXPECT_EQ(directory.errno_value(), EISDIR);
}

// An output through a symbolic link goes to the link's target and leaves
// the link; devices are written in place, never replaced.
TEST_F(Outputs, FollowsLinksAndWritesDevicesInPlace) {
  ASSERT_EQ(::symlink("target.txt", at("m.txt").c_str()), 0);
  output_file linked;
  ASSERT_TRUE(linked.open(at("m.txt")).is_ok());
  ASSERT_TRUE(linked.write("0\n").is_ok());
  ASSERT_TRUE(linked.commit().is_ok());
  struct stat link;
  ASSERT_EQ(::lstat(at("m.txt").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(listing(), (std::set<std::string>{"m.txt", "target.txt"}));

  EXPECT_TRUE(place_output("/dev/stdout").direct);
  EXPECT_TRUE(place_output("/dev/null").direct);
  EXPECT_FALSE(place_output(at("new.txt")).direct);
  EXPECT_EQ(place_output(at("m.txt")).path, at("target.txt"));
  output_file device;
  ASSERT_TRUE(device.open("/dev/null").is_ok());
  ASSERT_TRUE(device.write("x").is_ok());
  ASSERT_TRUE(device.commit().is_ok());
  struct stat null_device;
  ASSERT_EQ(::stat("/dev/null", &null_device), 0);
  EXPECT_TRUE(S_ISCHR(null_device.st_mode));
}

// One output that cannot be published takes back the ones before it.
TEST_F(Outputs, PublishingIsAllOrNone) {
  {
    output_file first, second;
    ASSERT_TRUE(first.open(at("a.txt")).is_ok());
    ASSERT_TRUE(second.open(at("b.txt")).is_ok());
    ASSERT_TRUE(first.close().is_ok());
    ASSERT_TRUE(second.close().is_ok());
    ASSERT_EQ(::mkdir(at("b.txt").c_str(), 0755), 0);  // the rename onto it fails
    ASSERT_EQ(::mkdir(at("b.txt/full").c_str(), 0755), 0);
    pending_output* const both[] = {&first, nullptr, &second};
    EXPECT_THAT(publish_outputs(both).message(), ::testing::StartsWith("create " + at("b.txt")));
  }
  EXPECT_EQ(listing(), std::set<std::string>{"b.txt"}) << "a.txt stayed, or a temporary file";
}

struct same_file_case {
  const char* name;
  std::vector<named_file> inputs;
  std::vector<named_file> outputs;
  const char* message;  // empty: accepted
};

TEST_F(Outputs, AnOutputThatIsAnInputIsRefused) {
  std::ofstream(at("fit.tif")) << "raster";
  std::ofstream(at("other.tif")) << "raster";
  ASSERT_EQ(::link(at("fit.tif").c_str(), at("hard.tif").c_str()), 0);
  ASSERT_EQ(::symlink("fit.tif", at("soft.tif").c_str()), 0);
  const std::string fit = at("fit.tif");
  const same_file_case cases[] = {
      {"same path",
       {{fit, "-raster"}},
       {{fit, "-density"}},
       "-density {F} is the same file as -raster {F}: an output must not replace an input"},
      {"another spelling",
       {{fit, "-raster"}},
       {{dir_ + "/./fit.tif", "-density"}},
       "-density {D}/./fit.tif is the same file as -raster {F}: an output must not replace an "
       "input"},
      {"a hard link",
       {{fit, "-raster"}},
       {{at("hard.tif"), "-density"}},
       "-density {D}/hard.tif is the same file as -raster {F}: an output must not replace an "
       "input"},
      {"a symbolic link",
       {{at("soft.tif"), "-raster"}},
       {{fit, "-matrix"}},
       "-matrix {F} is the same file as -raster {D}/soft.tif: an output must not replace an input"},
      {"a missing input by name",
       {{"none.csv", "-points"}},
       {{"none.csv", "-original_coordinate"}},
       "-original_coordinate none.csv is the same file as -points none.csv: an output must not "
       "replace an input"},
      {"two outputs",
       {},
       {{at("new.png"), "-density"}, {at("new.png"), "-out"}},
       "-out {D}/new.png is the same file as -density {D}/new.png: two outputs cannot share a "
       "file"},
      {"other files",
       {{fit, "-raster"}, {"", "-points"}},
       {{at("other.tif"), "-density"}, {"", "-tracks"}},
       ""},
      {"a device", {{"/dev/null", "-points"}}, {{"/dev/null", "-original_coordinate"}}, ""},
  };
  for (const same_file_case& test : cases) {
    std::string expected;
    for (const char* c = test.message; *c != '\0'; ++c) {
      if (*c == '{') {
        expected += c[1] == 'F' ? fit : dir_;
        c += 2;
      } else {
        expected += *c;
      }
    }
    const Status status = refuse_overwriting_inputs(test.inputs, test.outputs);
    EXPECT_EQ(status.message(), expected) << test.name;
    EXPECT_EQ(status.is_ok(), expected.empty()) << test.name;
  }
  EXPECT_EQ(read(fit), "raster");
}

// Each ending signal removes every temporary name, side files included, and
// then ends the process by that signal.
TEST_F(Outputs, AnEndingSignalRemovesTheTemporaryFilesAndEndsByIt) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const int status = in_child([&] {
      output_file partial;
      if (!partial.open(at("m.txt")).is_ok() || !partial.write("0 0\n").is_ok()) ::_exit(3);
      const std::string side = at(".side.1-1.tmp.dbf");
      std::ofstream(side) << "side";
      if (hold_temporary({at(".side.1-1.tmp.shp"), side}) < 0) ::_exit(4);
      ::raise(signal_number);
      ::_exit(5);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number << ": exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(listing().empty()) << signal_number << ": " << *listing().begin();
  }
}

// A signal that comes while outputs are being renamed waits for the last
// rename: the output is complete under its name, and the process still ends
// by the signal. The signal is raised from inside the publication, so that
// it comes between the renames every time.
TEST_F(Outputs, ASignalDuringPublicationWaitsForItsEnd) {
  class signalling_output : public pending_output {
   public:
    explicit signalling_output(output_file* file) : file_(file) {}
    Status publish() override {
      ::raise(SIGTERM);
      return file_->publish();
    }
    void withdraw() override { file_->withdraw(); }

   private:
    output_file* file_;
  };
  const int status = in_child([&] {
    output_file first, second;
    if (!first.open(at("a.txt")).is_ok() || !first.write("a\n").is_ok()) ::_exit(3);
    if (!second.open(at("b.txt")).is_ok() || !second.write("b\n").is_ok()) ::_exit(3);
    if (!first.close().is_ok() || !second.close().is_ok()) ::_exit(3);
    signalling_output interrupted(&first);
    pending_output* const both[] = {&interrupted, &second};
    if (!publish_outputs(both).is_ok()) ::_exit(4);
    ::_exit(6);  // the deferred signal ends the process before this
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(listing(), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(read(at("a.txt")) + read(at("b.txt")), "a\nb\n");
}

// The fatal stop exits through exit(), which runs no destructor of the
// stack: the exit handler removes what is left.
TEST_F(Outputs, AnExitRemovesTheTemporaryFiles) {
  const int status = in_child([&] {
    auto* partial = new output_file;  // never destroyed
    if (!partial->open(at("m.txt")).is_ok()) ::_exit(3);
    std::exit(1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(listing().empty());
}

// A process started with SIGHUP ignored (nohup) keeps ignoring it.
TEST_F(Outputs, AnIgnoredSignalStaysIgnored) {
  const int status = in_child([&] {
    ::signal(SIGHUP, SIG_IGN);
    {
      output_file partial;
      if (!partial.open(at("m.txt")).is_ok()) ::_exit(3);
      ::raise(SIGHUP);
    }
    ::_exit(7);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(listing().empty());
}

// A file that standard output or error goes to, under any of its names, is
// refused as an output: creating it would cut what it holds, and the
// program's messages would run into it. The null device is not.
TEST_F(Outputs, TheStandardStreamsAreRefused) {
  const std::string log = at("log.txt");
  std::ofstream(log) << "earlier\n";
  const int to_log = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(to_log, 0);
  struct outcome {
    std::string refusal;
    std::string opened;
  };
  const auto with_stream_on = [&](int stream, int fd, const std::string& path) {
    const int saved = ::dup(stream);
    ::dup2(fd, stream);
    const named_file outputs[] = {{path, "-out"}};
    outcome result{refuse_overwriting_inputs({}, outputs).message(), ""};
    output_file file;
    result.opened = file.open(path).message();
    ::dup2(saved, stream);
    ::close(saved);
    return result;
  };
  const std::string because = ": an output needs a file of its own";
  struct stream_case {
    int stream;
    std::string path;
    std::string names;
  };
  const stream_case cases[] = {
      {STDOUT_FILENO, "/dev/stdout", "standard output"},
      {STDOUT_FILENO, "/proc/self/fd/1", "standard output"},
      {STDOUT_FILENO, log, "standard output"},
      {STDERR_FILENO, "/dev/stderr", "standard error"},
      {STDERR_FILENO, log, "standard error"},
  };
  for (const stream_case& test : cases) {
    const outcome result = with_stream_on(test.stream, to_log, test.path);
    EXPECT_EQ(result.refusal, "-out " + test.path + " is this program's " + test.names + because)
        << test.path;
    EXPECT_EQ(result.opened, test.path + " is this program's " + test.names + because) << test.path;
  }
  ::close(to_log);
  EXPECT_EQ(read(log), "earlier\n");
  EXPECT_EQ(listing(), std::set<std::string>{"log.txt"});

  const int null_device = ::open("/dev/null", O_WRONLY);
  const outcome discarded = with_stream_on(STDOUT_FILENO, null_device, "/dev/null");
  ::close(null_device);
  EXPECT_EQ(discarded.refusal, "");
  EXPECT_EQ(discarded.opened, "");
}

// A symbolic link to a name that does not exist yet (through another link,
// or relative to the link's folder) gets its target written as any new
// output: under a temporary name beside it, renamed when complete.
TEST_F(Outputs, ALinkToNothingYetIsWrittenUnderATemporaryName) {
  ASSERT_EQ(::mkdir(at("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("sub/target.txt", at("m.txt").c_str()), 0);
  ASSERT_EQ(::symlink("m.txt", at("again.txt").c_str()), 0);
  for (const char* name : {"m.txt", "again.txt"}) {
    const output_place place = place_output(at(name));
    EXPECT_FALSE(place.direct) << name;
    EXPECT_EQ(place.path, at("sub/target.txt")) << name;
  }
  {
    output_file unfinished;
    ASSERT_TRUE(unfinished.open(at("again.txt")).is_ok());
    ASSERT_TRUE(unfinished.write("partial").is_ok());
    ASSERT_TRUE(unfinished.close().is_ok());
    struct stat target;
    EXPECT_NE(::lstat(at("sub/target.txt").c_str(), &target), 0) << "written in place";
  }
  DIR* folder = ::opendir(at("sub").c_str());
  int entries = 0;
  while (const dirent* entry = ::readdir(folder)) entries += entry->d_name[0] != '.';
  ::closedir(folder);
  EXPECT_EQ(entries, 0);
  output_file finished;
  ASSERT_TRUE(finished.open(at("m.txt")).is_ok());
  ASSERT_TRUE(finished.write("0\n").is_ok());
  ASSERT_TRUE(finished.commit().is_ok());
  struct stat link;
  ASSERT_EQ(::lstat(at("m.txt").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(read(at("sub/target.txt")), "0\n");

  ASSERT_EQ(::symlink("none/target.txt", at("nowhere.txt").c_str()), 0);
  output_file nowhere;
  EXPECT_EQ(nowhere.open(at("nowhere.txt")).message(),
            "create " + at("nowhere.txt") + ": No such file or directory");
}

// The file that replaces an existing one has its mode, and its group when
// the user belongs to another group than the one new files get.
TEST_F(Outputs, AReplacedFileKeepsItsModeAndGroup) {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
  groups.resize(static_cast<std::size_t>(
      std::max(0, ::getgroups(static_cast<int>(groups.size()), groups.data()))));
  gid_t other_group = ::getegid();
  for (const gid_t group : groups) {
    if (group != ::getegid()) other_group = group;
  }
  for (const mode_t mode : {0600, 0640, 0444, 0751}) {
    const std::string path = at("m" + std::to_string(mode) + ".txt");
    std::ofstream(path) << "old";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), other_group), 0);
    output_file file;
    ASSERT_TRUE(file.open(path).is_ok());
    ASSERT_TRUE(file.write("new").is_ok());
    ASSERT_TRUE(file.commit().is_ok());
    struct stat replaced;
    ASSERT_EQ(::stat(path.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, mode);
    EXPECT_EQ(replaced.st_gid, other_group);
    EXPECT_EQ(read(path), "new");
  }
  // A new file has the default mode, as ever.
  const mode_t mask = ::umask(022);
  output_file fresh;
  ASSERT_TRUE(fresh.open(at("new.txt")).is_ok());
  ASSERT_TRUE(fresh.commit().is_ok());
  ::umask(mask);
  struct stat made;
  ASSERT_EQ(::stat(at("new.txt").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0644u);
}

// Every name the file system takes for the output works, the longest
// included, and its temporary name leaves room for a side file; a name it
// refuses is refused before anything is written.
TEST_F(Outputs, AnyNameTheFileSystemTakesWorks) {
  const long longest = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  for (const long length : {20L, 200L, longest - 15, longest - 11, longest - 4, longest}) {
    const std::string name = std::string(static_cast<std::size_t>(length) - 4, 'v') + ".npy";
    const std::string temporary = temporary_path(at(name));
    const std::size_t base = temporary.size() - dir_.size() - 1;
    EXPECT_TRUE(base + 16 <= static_cast<std::size_t>(longest) || base <= name.size())
        << length << ": " << base;
    EXPECT_TRUE(temporary.ends_with(".npy")) << length;
    output_file file;
    const Status opened = file.open(at(name));
    ASSERT_TRUE(opened.is_ok()) << length << ": " << opened.message();
    ASSERT_TRUE(file.write("0").is_ok());
    ASSERT_TRUE(file.commit().is_ok()) << length;
    EXPECT_EQ(read(at(name)), "0") << length;
  }
  // A cut name keeps its characters whole.
  std::string accents;
  while (accents.size() + 2 <= static_cast<std::size_t>(longest)) accents += "\xc3\xa9";
  const std::string cut = temporary_path(at(accents));
  const std::string stem =
      cut.substr(dir_.size() + 2, cut.find('.', dir_.size() + 2) - (dir_.size() + 2));
  EXPECT_EQ(stem.size() % 2, 0u) << stem.size();

  const std::string too_long(static_cast<std::size_t>(longest) + 1, 'v');
  output_file refused;
  EXPECT_EQ(refused.open(at(too_long)).message(),
            "create " + at(too_long) + ": File name too long");
  EXPECT_EQ(probe_output(at(too_long)).message(),
            "create " + at(too_long) + ": File name too long");
  EXPECT_EQ(listing().size(), 6u) << "a temporary file stayed";
}

// Whatever keeps an output from being written is found when it is opened,
// before the work: a missing or read-only folder, a directory, a device
// that takes no write. The probe of an output a library creates later
// finds the same and leaves nothing.
TEST_F(Outputs, OpeningFindsWhatKeepsAnOutputFromBeingWritten) {
  ASSERT_EQ(::mkdir(at("dir.txt").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(at("locked").c_str(), 0555), 0);
  struct found_case {
    std::string path;
    std::string opened;  // output_file::open's error
    std::string probed;  // probe_output's error
  };
  std::vector<found_case> cases = {
      {at("none/v.npy"), "create {P}: No such file or directory",
       "create {P}: No such file or directory"},
      {at("dir.txt"), "create {P}: Is a directory", "create {P}: not a regular file"},
      {"/dev/full", "write {P}: No space left on device", "create {P}: not a regular file"},
      {at("fine.txt"), "", ""},
  };
  if (::geteuid() != 0) {  // a privileged user writes anywhere
    cases.push_back(
        {at("locked/v.txt"), "create {P}: Permission denied", "create {P}: Permission denied"});
  }
  const auto expected = [](std::string text, const std::string& path) {
    const std::size_t at = text.find("{P}");
    if (at != std::string::npos) text.replace(at, 3, path);
    return text;
  };
  for (const found_case& test : cases) {
    output_file file;
    EXPECT_EQ(file.open(test.path).message(), expected(test.opened, test.path)) << test.path;
    EXPECT_EQ(probe_output(test.path).message(), expected(test.probed, test.path)) << test.path;
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"dir.txt", "locked"}));
}

}  // namespace
