// The module's version, in the two forms its export record and its version resource need.
// Plain preprocessor text so that the resource compiler can read it too.
#pragma once

#define VELORIM_VERSION_MAJOR 1
#define VELORIM_VERSION_MINOR 0
#define VELORIM_VERSION_PATCH 0
#define VELORIM_VERSION_BUILD 67
#define VELORIM_VERSION_TEXT "1.0.0.67"
#define VELORIM_MODULE_FILE_NAME "Velorim.dll"
