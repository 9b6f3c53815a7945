/*
 * Checks the texts errorMessage gives for two codes and its fallback for an unlisted one.
 */
#include "errors.h"

#include <gtest/gtest.h>

namespace homeport {
namespace {

TEST(ErrorCourse, CodesWithoutAMessageAreUnprintable) {
  EXPECT_EQ(errorMessage(24), "Device Timeout");
  EXPECT_EQ(errorMessage(68), "Device Unavailable");
  EXPECT_EQ(errorMessage(200), "Unprintable error");
}

}  // namespace
}  // namespace homeport
