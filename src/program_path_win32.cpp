// SPDX-License-Identifier: GPL-3.0-or-later
// The program's folder on Windows, from the module's own file name.
#include <windows.h>

#include "program_path.h"

std::string program_directory()
{
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
    if (length == 0 || length >= sizeof name)
        return "";
    const std::string file(name, length);
    const std::size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? "" : file.substr(0, slash);
}
