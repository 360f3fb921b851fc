// Outputs that appear under their name only when complete and checked. Each
// is written under a temporary name in the same folder and renamed at the
// end, so that a failure, however late, leaves nothing under the name. While
// a temporary name exists it is registered: an exit (the fatal stop
// included), an abort, or a SIGINT, SIGTERM or SIGHUP removes it and the
// side files a library makes beside it; the signal then ends the process as
// it would have without us (a shell sees status 128 + its number). Only
// SIGKILL can leave one behind.
//
// Every companion program writes its files through this one helper:
// output_file for files written through a descriptor, georef/gdal/gdal_output.h for
// datasets GDAL writes. A program opens (or probes) every output before the
// long work that fills it, so that a folder that is missing or cannot be
// written, a name the file system refuses, or a device that takes no write
// is reported before an hour of walking, not after it.
//
// A replaced file keeps its permission bits, and its owner and group where
// the system allows; it is a new file under the old name, so a hard link to
// the old one still holds the old contents.
#ifndef RANDOM_MOVE_PLATFORM_OUTPUT_FILE_H_
#define RANDOM_MOVE_PLATFORM_OUTPUT_FILE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

// "DIR/.STEM.PID-N.tmp.EXT" for "DIR/STEM.EXT": hidden, unique to this
// process and call, and with the extension a library may look at. Where
// that would come near the longest name DIR's file system takes, STEM is
// cut so that the temporary name is no longer than the output's own: any
// name that file system takes for the output, or for a side file a library
// adds to it, it takes for the temporary one too. Thread-safe.
std::string temporary_path(const std::string& path);

// Where an output named `path` goes. A symbolic link is followed, so that
// the link stays and its target gets the output, one that points nowhere
// included (its target is created); a path under /dev or /proc, or one that
// names something other than a regular file (a pipe, a terminal), is
// `direct`: written in place, with no temporary name.
struct output_place {
  std::string path;
  bool direct = false;
};
output_place place_output(const std::string& path);

// Refuses, before anything is written, an output that is the same file as
// an input or as another output: the same path, or (for an existing regular
// file) the same device and inode. Each entry is {path, what names it},
// e.g. {"fit.tif", "-raster"}; the error names both files. Devices and pipes
// are not compared: writing one does not replace what it reads. An output
// that is this process's standard output or error (the same device and
// inode, /dev/stdout or /proc/self/fd/1 as well as the file or pipe they
// lead to) is refused too, whatever it is: creating it would cut a log that
// standard output appends to, and the program's messages would run into it
// ("-out /dev/stdout is this program's standard output: ..."). The null
// device is the one exception.
struct named_file {
  std::string path;
  std::string role;
};
Status refuse_overwriting_inputs(std::span<const named_file> inputs,
                                 std::span<const named_file> outputs);

// The check of an output that a library will create later (a GDAL
// dataset), made before the work: the refusal of the standard streams
// above, a place for a regular file, a name its folder's file system takes,
// and a temporary file created there and removed again. Errors name `path`
// alone, as output_file::open's do.
Status probe_output(const std::string& path);

// Gives the file being written as `writing` the permission bits of the
// regular file `replaced` that it is to replace, and its owner and group
// where the system allows (a group the user belongs to, an owner only for a
// privileged user). Nothing when `replaced` is no regular file.
void keep_attributes(const std::string& replaced, const std::string& writing);

// The registry of temporary names. hold_temporary registers the names
// (computed here, once, so that the signal handler only unlinks) and returns
// a handle for release_temporary, or -1 when every slot is taken. The first
// call installs the handlers of SIGINT, SIGTERM and SIGHUP (one the process
// ignores stays ignored), ignores SIGXFSZ so that a write past a file size
// limit fails with EFBIG, and registers an exit handler. These are
// process-wide: they suit our programs, not a library loaded into another
// host (Python, R), whose own interrupt handling they would replace.
// Thread-safe; the handler may run on any thread.
int hold_temporary(const std::vector<std::string>& paths);
void release_temporary(int handle);
// Unlinks every registered name. Async-signal-safe.
void remove_temporary_files();

// One output that publish_outputs can give its name: closed and checked
// first, renamed then, and removed again if a later output of the same run
// cannot be published.
class pending_output {
 public:
  virtual ~pending_output() = default;
  virtual Status publish() = 0;
  virtual void withdraw() = 0;
};

// Publishes the outputs of one run all or none (null entries are skipped).
// The renames happen with the three signals deferred, so that an interrupt
// ends the process before the first rename or after the last; a failed
// rename withdraws the outputs published before it. Call on one thread at a
// time.
Status publish_outputs(std::span<pending_output* const> outputs);

// A file written through a descriptor. Not thread-safe; owns its descriptor
// and its temporary file, which the destructor removes unless published.
class output_file : public pending_output {
 public:
  output_file() = default;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  ~output_file() override;

  // Creates the temporary file, with the mode and owner of the file it is
  // to replace; an error names `path` only ("create nodir/m.txt: No such
  // file or directory", "create LONG: File name too long" for a name the
  // rename at the end would be refused). A direct output is opened in place
  // and given an empty write, which a device that takes no write refuses
  // ("write /dev/full: No space left on device"). Call it before the work
  // whose result the file holds.
  Status open(const std::string& path);
  int fd() const { return fd_; }
  // The name being written: the temporary one, or `path` itself when direct.
  const std::string& writing() const { return writing_; }
  Status write(std::string_view text);
  // Closes the file and checks the close.
  Status close();
  // Gives the closed file its name.
  Status publish() override;
  void withdraw() override;
  // close() and publish_outputs() of this one output.
  Status commit();

 private:
  std::string path_;     // as the user gave it, for messages
  std::string target_;   // where it goes at the end
  std::string writing_;  // the name being written
  int fd_ = -1;
  int held_ = -1;
  bool published_ = false;
};

#endif  // RANDOM_MOVE_PLATFORM_OUTPUT_FILE_H_
