// A GDAL dataset written as platform/output_file.h writes every output:
// under a temporary name in the same folder, registered with its side files
// (a shapefile's .shx, .dbf, .prj and .cpg, a GeoPackage's -journal, an
// .aux.xml) so that a signal or an exit removes them all, checked when
// closed, and renamed, side files included, when published.
#ifndef RANDOM_MOVE_GEOREF_GDAL_GDAL_OUTPUT_H_
#define RANDOM_MOVE_GEOREF_GDAL_GDAL_OUTPUT_H_

#include <gdal_priv.h>

#include <string>
#include <vector>

#include "base/status.h"
#include "platform/output_file.h"

// The names GDAL may create beside a dataset written under `writing`:
// `writing` itself and its side files, for the signal handler to remove.
std::vector<std::string> gdal_side_files(const std::string& writing);

// Not thread-safe. Owns the dataset and its temporary files; the destructor
// closes the dataset and removes them unless published.
class gdal_output : public pending_output {
 public:
  gdal_output() = default;
  gdal_output(const gdal_output&) = delete;
  gdal_output& operator=(const gdal_output&) = delete;
  ~gdal_output() override;

  // The temporary name to create the dataset under, for `path`. Refuses a
  // path that is no place for a file, or whose folder is missing or not
  // writable, naming `path` only.
  Status begin(const std::string& path, std::string* writing);
  // Takes the created dataset; nullptr is an error naming the path.
  Status adopt(GDALDataset* dataset);
  GDALDataset* dataset() const { return dataset_.get(); }
  // Closes the dataset, which writes what it still holds, and checks GDAL's
  // last error.
  Status close();
  // Gives the closed dataset, side files included, its name.
  Status publish() override;
  void withdraw() override;

  // GDAL's last error (or `fallback`), with the temporary name in it
  // replaced by the user's; and "write PATH: what: " that reason.
  std::string reason(const std::string& fallback) const;
  Status failure(const std::string& what, const std::string& fallback) const;
  const std::string& writing() const { return writing_; }

 private:
  std::string path_;     // as the user gave it, for messages
  std::string target_;   // where it goes at the end
  std::string writing_;  // the temporary name
  std::vector<std::string> published_names_;
  GDALDatasetUniquePtr dataset_;
  int held_ = -1;
  bool published_ = false;
};

#endif  // RANDOM_MOVE_GEOREF_GDAL_GDAL_OUTPUT_H_
