// The side files of a GDAL dataset and the rename that completes it.
#include "georef/gdal/gdal_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/path_error.h"
#include "georef/gdal/gdal_session.h"

namespace {

struct split_path {
  std::string directory;  // "" or ending in '/'
  std::string stem;
  std::string extension;  // "" or beginning with '.'
};

split_path split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name_at) dot = path.size();
  return {path.substr(0, name_at), path.substr(name_at, dot - name_at), path.substr(dot)};
}

// The names in `directory` that begin with `prefix` followed by '.', '_' or
// nothing: the files of one dataset.
std::vector<std::string> names_with_prefix(const std::string& directory,
                                           const std::string& prefix) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && (name.size() == prefix.size() || name[prefix.size()] == '.' ||
                                     name[prefix.size()] == '_')) {
      names.emplace_back(name);
    }
  }
  ::closedir(listing);
  return names;
}

void replace_all(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

}  // namespace

std::vector<std::string> gdal_side_files(const std::string& writing) {
  const split_path parts = split(writing);
  const std::string stem = parts.directory + parts.stem;
  std::vector<std::string> names = {writing};
  // SQLite's journals, GDAL's auxiliary metadata, overviews and masks.
  for (const char* suffix : {"-journal", "-wal", "-shm", ".aux.xml", ".ovr", ".msk"}) {
    names.push_back(writing + suffix);
  }
  // A shapefile's parts, the .prj of an ASCII grid, an HFA spill file, and
  // the temporary file FlatGeobuf sorts its features in.
  for (const char* extension :
       {".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj", ".ige", ".rrd", ".aux"}) {
    names.push_back(stem + extension);
  }
  names.push_back(stem + "_temp" + parts.extension);
  return names;
}

gdal_output::~gdal_output() {
  if (published_ || writing_.empty()) return;
  CPLPushErrorHandler(CPLQuietErrorHandler);  // the failure is reported already
  dataset_.reset();
  CPLPopErrorHandler();
  CPLErrorReset();
  const split_path temporary = split(writing_);
  for (const std::string& name : names_with_prefix(temporary.directory, temporary.stem)) {
    ::unlink((temporary.directory + name).c_str());
  }
  release_temporary(held_);
}

Status gdal_output::begin(const std::string& path, std::string* writing) {
  path_ = path;
  // A missing or read-only folder is reported by the system, for the name
  // the user gave; GDAL's report would name the temporary file.
  Status status = probe_output(path);
  if (!status.is_ok()) return status;
  target_ = place_output(path).path;
  writing_ = temporary_path(target_);
  held_ = hold_temporary(gdal_side_files(writing_));
  if (held_ < 0) {
    writing_.clear();
    return Status::io_error("create " + path + ": too many outputs at once", 0);
  }
  *writing = writing_;
  return Status::ok();
}

std::string gdal_output::reason(const std::string& fallback) const {
  std::string text = gdal_reason(fallback);
  // ".t.123-1.tmp.dbf" reads "t.dbf", wherever GDAL puts its folder.
  replace_all(&text, split(writing_).stem, split(path_).stem);
  return text;
}

Status gdal_output::failure(const std::string& what, const std::string& fallback) const {
  return Status::io_error(
      "write " + path_ + ": " + (what.empty() ? "" : what + ": ") + reason(fallback), 0);
}

Status gdal_output::adopt(GDALDataset* dataset) {
  dataset_.reset(dataset);
  if (dataset == nullptr) {
    return Status::io_error("cannot create " + path_ + ": " + reason("the driver refused it"), 0);
  }
  return Status::ok();
}

Status gdal_output::close() {
  CPLErrorReset();
  dataset_.reset();  // a failure to write what it held shows as the last error
  if (CPLGetLastErrorType() >= CE_Failure) return failure("", "");
  return Status::ok();
}

Status gdal_output::publish() {
  const split_path temporary = split(writing_);
  const split_path final_name = split(target_);
  keep_attributes(target_, writing_);
  for (const std::string& name : names_with_prefix(temporary.directory, temporary.stem)) {
    // ".STEM.PID-N.tmp.shx" becomes "STEM.shx".
    const std::string from = temporary.directory + name;
    const std::string to =
        final_name.directory + final_name.stem + name.substr(temporary.stem.size());
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      const int error = errno;
      withdraw();
      return path_failure("create", to == target_ ? path_ : to, error);
    }
    published_names_.push_back(to);
  }
  published_ = true;
  release_temporary(held_);
  held_ = -1;
  return Status::ok();
}

void gdal_output::withdraw() {
  for (const std::string& name : published_names_) ::unlink(name.c_str());
  published_names_.clear();
  published_ = false;
}
