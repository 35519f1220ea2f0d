// SPDX-License-Identifier: GPL-3.0-or-later
// Lines given to the command loop in-process, as they would come from the
// interface, each with its line end.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xboard.h"

class scripted_lines : public line_source
{
  public:
    explicit scripted_lines(std::vector<std::string> script) : lines(std::move(script)) {}
    bool next_line(std::string& line) override
    {
        if (at == lines.size())
            return false;
        line = lines[at++] + "\n";
        return true;
    }

  private:
    std::vector<std::string> lines;
    std::size_t at = 0;
};
