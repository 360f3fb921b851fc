// GDAL's error handler. Failures are not printed where they happen: the
// caller turns them into one fatal stop that names the file.
#include "georef/gdal/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>
#include <unistd.h>

#include "platform/write_all.h"

namespace {

void CPL_STDCALL pass_on_warnings(CPLErr level, CPLErrorNum, const char* message) {
  if (level != CE_Warning) return;
  std::string line = "warning: ";
  line += message;
  line += '\n';
  write_all(STDERR_FILENO, line);
}

}  // namespace

void start_gdal() {
  CPLSetErrorHandler(pass_on_warnings);
  GDALAllRegister();
}

std::string gdal_reason(const std::string& fallback) {
  std::string reason;
  if (CPLGetLastErrorType() >= CE_Failure) reason = CPLGetLastErrorMsg();
  CPLErrorReset();
  return reason.empty() ? fallback : reason;
}
