// Finding and opening the GDAL module of the raster door (raster_module.h).
#include "density/raster_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

// Finds the GDAL module in one of two folders derived from the running program's own path, opens
// it and checks its table. raster_module does this once and hands every later caller the same
// result, success or failure.
const char* raster_module_name() { return RM_DENSITY_MODULE_NAME; }

std::vector<std::string> raster_module_places() {
  char self[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length; on failure
  // the folder stays ".".
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = ".";
  if (length > 0) {
    const std::string program(self, static_cast<std::size_t>(length));
    folder = program.substr(0, program.rfind('/'));
  }
  return {folder + "/" + raster_module_name(),
          folder + "/" + RM_DENSITY_MODULE_FROM_PROGRAMS + "/" + raster_module_name()};
}

namespace {

const raster_module_table* load(std::string* error) {
  const std::vector<std::string> places = raster_module_places();
  for (const std::string& place : places) {
    // Only a missing file moves the search on; one that exists but does not load ends it with its
    // own error.
    if (access(place.c_str(), F_OK) != 0) continue;
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* reason = dlerror();
      *error = reason != nullptr ? reason : place + ": cannot be loaded";
      return nullptr;
    }
    using entry = const raster_module_table* (*)();
    const auto find = reinterpret_cast<entry>(dlsym(module, "random_move_raster_module"));
    const raster_module_table* table = find != nullptr ? find() : nullptr;
    // version is the table's first field, so it is compared before any other entry is relied on.
    if (table == nullptr || table->version != kRasterModuleVersion) {
      *error = place + " is not this build's module";
      return nullptr;
    }
    return table;  // loaded for the life of the process
  }
  *error = places.front() + ": No such file (nor " + places.back() + ")";
  return nullptr;
}

}  // namespace

const raster_module_table* raster_module(std::string* error) {
  // Declared before table because load writes into it during table's initialization.
  static std::string failure;
  static const raster_module_table* const table = load(&failure);
  if (table == nullptr && error != nullptr) *error = failure;
  return table;
}
