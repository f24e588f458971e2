// The one place windows.h is included: every Windows-only file includes this header instead.
// The build also defines both switches; they are repeated here for files compiled on their own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
