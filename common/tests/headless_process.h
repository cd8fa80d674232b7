// Moved to the shared test support; kept so tests that still include it here build.
#pragma once

#include "common/testing/headless_process.h"
