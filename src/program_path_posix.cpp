// SPDX-License-Identifier: GPL-3.0-or-later
// The program's folder on Linux: the link /proc/self/exe names its file.
#include <unistd.h>

#include "program_path.h"

std::string program_directory()
{
    char name[4096];
    const ssize_t length = readlink("/proc/self/exe", name, sizeof name - 1);
    if (length <= 0)
        return "";
    const std::string file(name, static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "" : file.substr(0, slash);
}
