// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that run searches on the test thread start and end with both stop
// flags clear, so that no test's stop request reaches the next one's search.
#pragma once

#include <gtest/gtest.h>

#include "search.h"

class stop_flags_cleared : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        set_timeout_flag(false);
        set_depth_flag(false);
    }
    void TearDown() override
    {
        set_timeout_flag(false);
        set_depth_flag(false);
    }
};
