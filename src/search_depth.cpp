// SPDX-License-Identifier: GPL-3.0-or-later
// The depth cap of one engine build: the only code compiled once per engine.
#include "search.h"

#ifndef MAX_ITERATION_DEPTH
#error "MAX_ITERATION_DEPTH must be set by the build"
#endif

const int max_iteration_depth = MAX_ITERATION_DEPTH;
