/*
 * Checks that the top left cell of a new screen is blank.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

TEST(Screen, starts_blank) { zuz::platform::Screen s; EXPECT_EQ(s.cell(1, 1).character, ' '); }
