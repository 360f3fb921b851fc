// GDAL as the programs use it: every driver registered once, GDAL's
// warnings passed on to standard error, and its errors kept as the reason a
// failing call gives the user.
#ifndef RANDOM_MOVE_GEOREF_GDAL_GDAL_SESSION_H_
#define RANDOM_MOVE_GEOREF_GDAL_GDAL_SESSION_H_

#include <string>

// Registers the drivers and the error handler; call once at start.
void start_gdal();

// The message of GDAL's last error, or `fallback` when it gave none; clears
// the error so that the next failure gives its own reason.
std::string gdal_reason(const std::string& fallback);

#endif  // RANDOM_MOVE_GEOREF_GDAL_GDAL_SESSION_H_
