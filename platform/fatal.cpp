// The fatal stop and the abort. Both write their report with a single
// write_all, so that it is never split by another writer's buffer, and
// nothing in the program buffers output, so that files and standard output
// already hold everything written before the stop.
#include "platform/fatal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "platform/write_all.h"

namespace {

std::atomic<stop_hook> installed_hook{nullptr};

void run_stop_hook(int status) {
  if (stop_hook hook = installed_hook.load()) hook(status);
}

}  // namespace

std::string fatal_line(const std::tm& local_time, std::string_view text) {
  char stamp[64];
  const int length =
      std::snprintf(stamp, sizeof stamp, "%04lld/%02d/%02d %02d:%02d:%02d ",
                    static_cast<long long>(local_time.tm_year) + 1900, local_time.tm_mon + 1,
                    local_time.tm_mday, local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
  std::string line(stamp, length > 0 ? static_cast<std::size_t>(length) : 0);
  line.append(text);
  line.push_back('\n');
  return line;
}

void fatal_stop(std::string_view text) { fatal_stop(text, {}); }

void fatal_stop(std::string_view text, std::string_view note) {
  std::fflush(nullptr);
  const std::time_t now = std::time(nullptr);
  std::tm local_time{};
  localtime_r(&now, &local_time);
  std::string report = fatal_line(local_time, text);
  report.append(note);
  write_all(STDERR_FILENO, report);
  follow_fatal_stop();
}

void follow_fatal_stop() {
  std::fflush(nullptr);
  run_stop_hook(1);
  std::exit(1);
}

void abort_run(std::string_view text) {
  // Only the first failing task reports; any other waits for the process to
  // end rather than interleave a second report or exit before the first is
  // written.
  static std::atomic<bool> aborting{false};
  if (aborting.exchange(true)) {
    for (;;) pause();
  }
  std::string report = "panic: ";
  report.append(text);
  report.push_back('\n');
  write_all(STDERR_FILENO, report);
  remove_temporary_files();  // _exit runs no exit handler
  run_stop_hook(2);
  _exit(2);
}

void set_stop_hook(stop_hook hook) { installed_hook.store(hook); }
