// SPDX-License-Identifier: GPL-3.0-or-later
// Where the running program's file lies, so that it finds the data that the
// build puts beside it or the install puts in a folder near it.
#pragma once

#include <string>

// The folder of the running program's file without a trailing separator, or
// an empty text when the system does not tell.
std::string program_directory();
