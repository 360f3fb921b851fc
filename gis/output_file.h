// Outputs that appear under their name only when complete: each is written
// under a temporary name in the same folder and renamed at the end, so a
// failure, however late, leaves no partial file behind under the name.
#ifndef RANDOM_MOVE_GIS_OUTPUT_FILE_H_
#define RANDOM_MOVE_GIS_OUTPUT_FILE_H_

#include <gdal_priv.h>

#include <string>
#include <string_view>

#include "base/status.h"

// "DIR/.STEM.PID-N.tmp.EXT" for "DIR/STEM.EXT": hidden, unique to this
// process and call, and with the extension a driver may look at.
std::string temporary_path(const std::string& path);

// Where an output named `path` goes. A symbolic link is followed, so that
// the link stays and its target gets the output; a path under /dev or
// /proc, or one that names something other than a regular file (a pipe, a
// terminal), is `direct`: written in place, with no temporary name.
struct output_place {
  std::string path;
  bool direct = false;
};
output_place place_output(const std::string& path);

// A text file written in pieces.
class text_output {
 public:
  text_output() = default;
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;
  ~text_output();  // removes the temporary file unless committed

  Status open(const std::string& path);
  Status write(std::string_view text);
  // Closes the file and gives it its name.
  Status commit();

 private:
  std::string path_;     // as the user gave it, for messages
  std::string target_;   // where it goes at the end
  std::string writing_;  // the name being written
  int fd_ = -1;
  bool committed_ = false;
};

// A GDAL dataset written under a temporary name. Its side files (a
// shapefile's .dbf and .prj, an .aux.xml) share that name's stem, and are
// renamed or removed with it.
class gdal_output {
 public:
  gdal_output() = default;
  gdal_output(const gdal_output&) = delete;
  gdal_output& operator=(const gdal_output&) = delete;
  ~gdal_output();  // deletes the temporary dataset unless published

  // The temporary name to create the dataset under, for `path`; refuses a
  // path that is no place for a file.
  Status begin(const std::string& path, std::string* writing);
  // Takes the created dataset; nullptr is an error naming the path.
  Status adopt(GDALDataset* dataset);
  GDALDataset* dataset() const { return dataset_.get(); }
  // Closes the dataset, which writes what it still holds.
  Status close();
  // Gives the closed dataset, side files included, its name.
  Status publish();

 private:
  std::string path_;
  std::string target_;
  std::string writing_;
  GDALDatasetUniquePtr dataset_;
  bool created_ = false;
  bool published_ = false;
};

#endif  // RANDOM_MOVE_GIS_OUTPUT_FILE_H_
