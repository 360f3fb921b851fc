// Temporary names and the rename that completes an output.
#include "gis/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/path_error.h"
#include "gis/gdal_session.h"
#include "platform/write_all.h"

namespace {

// The three parts joined in order give the path back: "out/tracks.shp" is "out/", "tracks" and
// ".shp".
struct split_path {
  std::string directory;  // "" or ending in '/'
  std::string stem;
  std::string extension;  // "" or beginning with '.'
};

split_path split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // A dot counts only after the first character of the name. In "v1.2/tracks" the dot is at 2 and
  // the name starts at 5, so there is no extension; a name like ".hidden" is all stem.
  if (dot == std::string::npos || dot <= name_at) dot = path.size();
  return {path.substr(0, name_at), path.substr(name_at, dot - name_at), path.substr(dot)};
}

// The names in `directory` that begin with `prefix` followed by '.' or
// nothing: the files of one dataset.
std::vector<std::string> names_with_prefix(const std::string& directory,
                                           const std::string& prefix) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  // The names are collected before a caller renames or unlinks one of them, so the folder does not
  // change while it is being read.
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    // The size is compared first, since a name equal to the prefix has no character at that
    // position.
    if (name.starts_with(prefix) && (name.size() == prefix.size() || name[prefix.size()] == '.')) {
      names.emplace_back(name);
    }
  }
  ::closedir(listing);
  return names;
}

}  // namespace

// Looks at the path itself before what it points to. A path that lstat cannot find counts as a
// regular file yet to be made.
output_place place_output(const std::string& path) {
  if (path.starts_with("/dev/") || path.starts_with("/proc/")) return {path, true};
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0 || S_ISREG(link.st_mode)) return {path, false};
  struct stat target;
  // A link to an existing regular file is resolved, as a rename onto the link would replace the
  // link. A link whose target does not exist yet fails stat and ends up direct, so opening it
  // creates the target.
  if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      output_place place{real, false};
      std::free(real);
      return place;
    }
  }
  return {path, true};
}

// Staying in the target's folder keeps the later rename within one file system. In process 812 the
// first call turns "out/tracks.shp" into "out/.tracks.812-1.tmp.shp".
std::string temporary_path(const std::string& path) {
  static int made = 0;
  const split_path parts = split(path);
  return parts.directory + "." + parts.stem + "." + std::to_string(::getpid()) + "-" +
         std::to_string(++made) + ".tmp" + parts.extension;
}

text_output::~text_output() {
  if (fd_ >= 0) ::close(fd_);
  // A direct output has the same name in both fields, which keeps a device or pipe from being
  // unlinked here.
  if (!committed_ && !writing_.empty() && writing_ != target_) ::unlink(writing_.c_str());
}

Status text_output::open(const std::string& path) {
  path_ = path;
  const output_place place = place_output(path);
  target_ = place.path;
  writing_ = place.direct ? target_ : temporary_path(target_);
  // O_EXCL refuses a temporary name that already exists instead of overwriting it; a direct output
  // must open what is there.
  const int flags = place.direct ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC
                                 : O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  fd_ = ::open(writing_.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int failure = errno;
    // Nothing was created under this name, so the destructor must have nothing to unlink.
    writing_.clear();
    return Status::error(path_error("create", path, failure));
  }
  return Status::ok();
}

Status text_output::write(std::string_view text) {
  const int failure = write_all(fd_, text);
  if (failure != 0) return Status::error(path_error("write", path_, failure));
  return Status::ok();
}

Status text_output::commit() {
  // Closing comes before the rename because a write error may show only here. fd_ is cleared even
  // when close fails, so that the destructor does not close the descriptor again.
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return Status::error(path_error("write", path_, errno));
  if (writing_ != target_ && std::rename(writing_.c_str(), target_.c_str()) != 0) {
    return Status::error(path_error("rename " + writing_ + " to", target_, errno));
  }
  committed_ = true;
  return Status::ok();
}

gdal_output::~gdal_output() {
  if (published_ || writing_.empty()) return;
  CPLPushErrorHandler(CPLQuietErrorHandler);  // the failure is reported already
  // The dataset goes before its files, since closing it may still write to them.
  dataset_.reset();
  CPLPopErrorHandler();
  CPLErrorReset();
  const split_path temporary = split(writing_);
  for (const std::string& name : names_with_prefix(temporary.directory, temporary.stem)) {
    ::unlink((temporary.directory + name).c_str());
  }
}

// Only chooses the names; the caller creates the dataset under `*writing` and hands it to adopt().
Status gdal_output::begin(const std::string& path, std::string* writing) {
  path_ = path;
  const output_place place = place_output(path);
  if (place.direct) return Status::error("cannot create " + path + ": not a regular file");
  target_ = place.path;
  writing_ = temporary_path(target_);
  *writing = writing_;
  return Status::ok();
}

Status gdal_output::adopt(GDALDataset* dataset) {
  dataset_.reset(dataset);
  if (dataset == nullptr) {
    return Status::error("cannot create " + path_ + ": " + gdal_reason("the driver refused it"));
  }
  return Status::ok();
}

Status gdal_output::close() {
  // Clears older errors so that the check below sees those of this close alone. Warnings rank
  // below CE_Failure and pass.
  CPLErrorReset();
  dataset_.reset();  // a failure to write what it held shows as the last error
  if (CPLGetLastErrorType() >= CE_Failure) {
    return Status::error("write " + path_ + ": " + gdal_reason(""));
  }
  return Status::ok();
}

// Call after close(), when the files are complete.
Status gdal_output::publish() {
  const split_path temporary = split(writing_);
  const split_path final_name = split(target_);
  for (const std::string& name : names_with_prefix(temporary.directory, temporary.stem)) {
    // ".STEM.PID-N.tmp.shx" becomes "STEM.shx".
    const std::string from = temporary.directory + name;
    // Everything after the temporary stem is kept, however many dots it has:
    // ".dem.812-1.tmp.tif.aux.xml" becomes "dem.tif.aux.xml".
    const std::string to =
        final_name.directory + final_name.stem + name.substr(temporary.stem.size());
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      return Status::error(path_error("rename " + from + " to", to, errno));
    }
  }
  published_ = true;
  return Status::ok();
}
