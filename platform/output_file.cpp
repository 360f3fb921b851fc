// Temporary names, the registry a signal handler empties, and the rename
// that completes an output.
//
// The handler and the publisher agree through one atomic state: idle, a
// publication in progress, a signal deferred until it ends, or the process
// ending. A signal that finds a publication in progress is deferred, so that
// an output is either renamed completely or not at all; one that finds the
// process idle removes every temporary name and ends it.
#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/path_error.h"
#include "platform/write_all.h"

namespace {

constexpr int kSlots = 64;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Each slot holds the registered names of one output, one after another,
// each ending in a NUL, the list ending in an empty name.
std::atomic<const char*> slots[kSlots];

constexpr int kIdle = 0;
constexpr int kPublishing = 1;
constexpr int kEnding = 2;
constexpr int kDeferred = 100;  // + the number of the deferred signal
std::atomic<int> state{kIdle};

// Blocks of names are never freed: a handler running on another thread may
// be reading one that its output has just released.
std::mutex blocks_mutex;
std::vector<std::unique_ptr<char[]>>* blocks = nullptr;

const char* keep_block(const std::vector<std::string>& paths) {
  std::size_t bytes = 1;
  for (const std::string& path : paths) bytes += path.size() + 1;
  auto block = std::make_unique<char[]>(bytes);
  char* at = block.get();
  for (const std::string& path : paths) {
    std::memcpy(at, path.c_str(), path.size() + 1);
    at += path.size() + 1;
  }
  *at = '\0';
  const std::lock_guard<std::mutex> lock(blocks_mutex);
  if (blocks == nullptr) blocks = new std::vector<std::unique_ptr<char[]>>;
  blocks->push_back(std::move(block));
  return blocks->back().get();
}

void block_ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// With the state at kEnding and the ending signals blocked on this thread:
// removes the names and ends the process by `signal_number`'s default
// action.
[[noreturn]] void end_by(int signal_number) {
  remove_temporary_files();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);  // pending until unblocked just below
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + signal_number);  // not reached: the default action ends the process
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  int seen = state.load();
  for (;;) {
    if (seen == kIdle) {
      if (state.compare_exchange_weak(seen, kEnding)) end_by(signal_number);
    } else if (seen == kPublishing) {
      if (state.compare_exchange_weak(seen, kDeferred + signal_number)) break;
    } else {
      break;  // the process is ending already, or ends by the deferred signal
    }
  }
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    // A signal the process was started to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  // Past a file size limit, a write fails with EFBIG and the output is
  // refused and removed, instead of the process dying with it in place.
  struct sigaction size_limit {};
  sigaction(SIGXFSZ, nullptr, &size_limit);
  if (size_limit.sa_handler == SIG_DFL) {
    size_limit.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &size_limit, nullptr);
  }
  std::atexit(remove_temporary_files);
}

}  // namespace

namespace {

struct name_parts {
  std::string folder;  // "" or ending in '/'
  std::string stem;
  std::string extension;  // "" or beginning with '.'
};

name_parts split_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name_at) dot = path.size();
  return {path.substr(0, name_at), path.substr(name_at, dot - name_at), path.substr(dot)};
}

// The longest name a file in `folder` may have on its file system.
std::size_t longest_name(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// What a library may add to a dataset's name for a side file ("-journal",
// ".aux.xml", "_temp.fgb"), with room to spare.
constexpr std::size_t kSideRoom = 16;

// Drops the last `count` bytes of `text`, and then any byte that would
// leave a character of UTF-8 cut in two.
void drop_last(std::string* text, std::size_t count) {
  text->resize(text->size() - std::min(count, text->size()));
  while (!text->empty() && (static_cast<unsigned char>(text->back()) & 0xc0) == 0x80) {
    text->pop_back();
  }
  if (!text->empty() && static_cast<unsigned char>(text->back()) >= 0xc0) text->pop_back();
}

// The name a rename onto `target` would be refused for, before anything is
// written.
Status check_name(const std::string& path, const std::string& target) {
  const name_parts parts = split_name(target);
  if (parts.stem.size() + parts.extension.size() > longest_name(parts.folder) ||
      target.size() >= PATH_MAX) {
    return path_failure("create", path, ENAMETOOLONG);
  }
  return Status::ok();
}

// "standard output" or "standard error" when `path` is that stream's file
// (the null device aside), else nullptr.
const char* standard_stream_of(const std::string& path) {
  struct stat output;
  if (path.empty() || ::stat(path.c_str(), &output) != 0) return nullptr;
  struct stat null_device;
  if (S_ISCHR(output.st_mode) && ::stat("/dev/null", &null_device) == 0 &&
      output.st_rdev == null_device.st_rdev) {
    return nullptr;
  }
  const std::pair<int, const char*> streams[] = {{STDOUT_FILENO, "standard output"},
                                                 {STDERR_FILENO, "standard error"}};
  for (const auto& [fd, name] : streams) {
    struct stat stream;
    if (::fstat(fd, &stream) == 0 && stream.st_dev == output.st_dev &&
        stream.st_ino == output.st_ino) {
      return name;
    }
  }
  return nullptr;
}

Status refuse_standard_stream(const std::string& path, const std::string& role) {
  const char* stream = standard_stream_of(path);
  if (stream == nullptr) return Status::ok();
  return Status::error((role.empty() ? "" : role + " ") + path + " is this program's " + stream +
                       ": an output needs a file of its own");
}

// Where the chain of symbolic links that begins at `link` points to a name
// that does not exist: that name, else "".
std::string dangling_target(std::string link) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  for (int hop = 0; hop < kMostLinks; ++hop) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof text)) return {};
    std::string next(text, static_cast<std::size_t>(length));
    // A relative target is read from the link's folder.
    if (next[0] != '/') next = split_name(link).folder + next;
    struct stat status;
    if (::lstat(next.c_str(), &status) != 0) return errno == ENOENT ? next : std::string();
    if (!S_ISLNK(status.st_mode)) return {};
    link = next;
  }
  return {};
}

}  // namespace

std::string temporary_path(const std::string& path) {
  static std::atomic<int> made{0};
  name_parts parts = split_name(path);
  std::string mark = ".";
  mark += std::to_string(::getpid());
  mark += '-';
  mark += std::to_string(++made);
  mark += ".tmp";
  const std::size_t own = parts.stem.size() + parts.extension.size();
  const std::size_t longer = 1 + mark.size();  // the dot in front and the mark
  if (own + longer + kSideRoom > longest_name(parts.folder) ||
      path.size() + longer + kSideRoom >= PATH_MAX) {
    // No longer than the output's own name.
    const std::size_t from_stem = std::min(longer, parts.stem.size());
    drop_last(&parts.stem, from_stem);
    drop_last(&parts.extension, longer - from_stem);
  }
  return parts.folder + "." + parts.stem + mark + parts.extension;
}

output_place place_output(const std::string& path) {
  if (path.starts_with("/dev/") || path.starts_with("/proc/")) return {path, true};
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0 || S_ISREG(link.st_mode)) return {path, false};
  if (!S_ISLNK(link.st_mode)) return {path, true};
  struct stat target;
  if (::stat(path.c_str(), &target) != 0) {
    // A link to nothing yet: its target is created as any new output is.
    const std::string created = errno == ENOENT ? dangling_target(path) : std::string();
    return created.empty() ? output_place{path, true} : output_place{created, false};
  }
  if (S_ISREG(target.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      output_place place{real, false};
      std::free(real);
      return place;
    }
  }
  return {path, true};
}

Status refuse_overwriting_inputs(std::span<const named_file> inputs,
                                 std::span<const named_file> outputs) {
  const auto same_file = [](const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  };
  const auto refusal = [](const named_file& output, const named_file& other, const char* why) {
    return Status::error(output.role + " " + output.path + " is the same file as " + other.role +
                         " " + other.path + ": " + why);
  };
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const named_file& output = outputs[k];
    if (output.path.empty()) continue;
    const Status stream = refuse_standard_stream(output.path, output.role);
    if (!stream.is_ok()) return stream;
    struct stat status;
    if (::stat(output.path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) continue;
    for (const named_file& input : inputs) {
      if (!input.path.empty() && same_file(output.path, input.path)) {
        return refusal(output, input, "an output must not replace an input");
      }
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (!outputs[j].path.empty() && same_file(output.path, outputs[j].path)) {
        return refusal(output, outputs[j], "two outputs cannot share a file");
      }
    }
  }
  return Status::ok();
}

Status probe_output(const std::string& path) {
  Status status = refuse_standard_stream(path, "");
  if (!status.is_ok()) return status;
  const output_place place = place_output(path);
  if (place.direct) return Status::io_error("create " + path + ": not a regular file", 0);
  status = check_name(path, place.path);
  if (!status.is_ok()) return status;
  const std::string writing = temporary_path(place.path);
  const int held = hold_temporary({writing});
  if (held < 0) return Status::io_error("create " + path + ": too many outputs at once", 0);
  const int probe = ::open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int failure = errno;
  if (probe >= 0) {
    ::close(probe);
    ::unlink(writing.c_str());
  }
  release_temporary(held);
  return probe < 0 ? path_failure("create", path, failure) : Status::ok();
}

void keep_attributes(const std::string& replaced, const std::string& writing) {
  struct stat old;
  if (::stat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  struct stat made;
  if (::stat(writing.c_str(), &made) != 0) return;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    // The owner only for a privileged user; the group for any member of it.
    if (::chown(writing.c_str(), old.st_uid, old.st_gid) != 0 &&
        ::chown(writing.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
      // The file stays the user's: a replaced file may change hands.
    }
  }
  // After the owner, whose change may clear the set-ID bits.
  if (::chmod(writing.c_str(), old.st_mode & 07777) != 0) {
    // The default mode stays: not worth refusing the output for.
  }
}

int hold_temporary(const std::vector<std::string>& paths) {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);
  const char* block = keep_block(paths);
  for (int slot = 0; slot < kSlots; ++slot) {
    const char* empty = nullptr;
    if (slots[slot].compare_exchange_strong(empty, block)) return slot;
  }
  return -1;
}

void release_temporary(int handle) {
  if (handle >= 0 && handle < kSlots) slots[handle].store(nullptr);
}

void remove_temporary_files() {
  for (std::atomic<const char*>& slot : slots) {
    for (const char* name = slot.load(); name != nullptr && *name != '\0';
         name += std::strlen(name) + 1) {
      ::unlink(name);
    }
  }
}

Status publish_outputs(std::span<pending_output* const> outputs) {
  int seen = kIdle;
  if (!state.compare_exchange_strong(seen, kPublishing)) {
    for (;;) ::pause();  // a signal handler is ending the process
  }
  Status status = Status::ok();
  std::size_t published = 0;
  for (; published < outputs.size(); ++published) {
    if (outputs[published] == nullptr) continue;
    status = outputs[published]->publish();
    if (!status.is_ok()) break;
  }
  if (!status.is_ok()) {
    for (std::size_t k = 0; k < published; ++k) {
      if (outputs[k] != nullptr) outputs[k]->withdraw();
    }
  }
  seen = kPublishing;
  if (!state.compare_exchange_strong(seen, kIdle)) {
    // A signal came during the renames: it ends the process now.
    block_ending_signals();
    state.store(kEnding);
    end_by(seen - kDeferred);
  }
  return status;
}

output_file::~output_file() {
  if (fd_ >= 0) ::close(fd_);
  if (held_ >= 0) {
    if (!published_) ::unlink(writing_.c_str());
    release_temporary(held_);
  }
}

Status output_file::open(const std::string& path) {
  path_ = path;
  Status status = refuse_standard_stream(path, "");
  if (!status.is_ok()) return status;
  const output_place place = place_output(path);
  target_ = place.path;
  if (place.direct) {
    writing_ = target_;
    fd_ = ::open(writing_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return path_failure("create", path, errno);
    // A device that takes no write (/dev/full) refuses an empty one too:
    // found now, not after the work.
    if (::write(fd_, "", 0) < 0) {
      const int failure = errno;
      ::close(fd_);
      fd_ = -1;
      return path_failure("write", path, failure);
    }
    return Status::ok();
  }
  status = check_name(path, target_);
  if (!status.is_ok()) return status;
  writing_ = temporary_path(target_);
  // Registered before it exists, so that no moment leaves it unlisted.
  held_ = hold_temporary({writing_});
  if (held_ < 0) return Status::io_error("create " + path + ": too many outputs at once", 0);
  fd_ = ::open(writing_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int failure = errno;
    release_temporary(held_);
    held_ = -1;
    return path_failure("create", path, failure);
  }
  keep_attributes(target_, writing_);
  return Status::ok();
}

Status output_file::write(std::string_view text) {
  const int failure = write_all(fd_, text);
  if (failure != 0) return path_failure("write", path_, failure);
  return Status::ok();
}

Status output_file::close() {
  if (fd_ < 0) return Status::ok();
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return path_failure("write", path_, errno);
  return Status::ok();
}

Status output_file::publish() {
  if (held_ >= 0) {
    if (std::rename(writing_.c_str(), target_.c_str()) != 0) {
      return path_failure("create", path_, errno);
    }
    release_temporary(held_);
    held_ = -1;
  }
  published_ = true;
  return Status::ok();
}

void output_file::withdraw() {
  if (published_ && writing_ != target_) ::unlink(target_.c_str());
  published_ = false;
}

Status output_file::commit() {
  Status status = close();
  if (!status.is_ok()) return status;
  pending_output* const self[] = {this};
  return publish_outputs(self);
}
