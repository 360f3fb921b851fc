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
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string temporary_path(const std::string& path) {
  static std::atomic<int> made{0};
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name_at) dot = path.size();
  return path.substr(0, name_at) + "." + path.substr(name_at, dot - name_at) + "." +
         std::to_string(::getpid()) + "-" + std::to_string(++made) + ".tmp" + path.substr(dot);
}

output_place place_output(const std::string& path) {
  if (path.starts_with("/dev/") || path.starts_with("/proc/")) return {path, true};
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0 || S_ISREG(link.st_mode)) return {path, false};
  struct stat target;
  if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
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
  const output_place place = place_output(path);
  target_ = place.path;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (place.direct) {
    writing_ = target_;
    flags |= O_TRUNC;
  } else {
    writing_ = temporary_path(target_);
    flags |= O_EXCL;
    // Registered before it exists, so that no moment leaves it unlisted.
    held_ = hold_temporary({writing_});
    if (held_ < 0) return Status::io_error("create " + path + ": too many outputs at once", 0);
  }
  fd_ = ::open(writing_.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int failure = errno;
    release_temporary(held_);
    held_ = -1;
    return path_failure("create", path, failure);
  }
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
