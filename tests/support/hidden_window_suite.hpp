#pragma once
// A test suite that draws into one hidden window (SDL's offscreen driver under the tests), opened
// before its first test and closed after its last.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/window.hpp"
#include "tests/support/gl_driver.hpp"

class HiddenWindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    window_ = OpenHiddenWindow(error);
    ASSERT_TRUE(window_) << error;
  }
  static void TearDownTestSuite() { window_.reset(); }

  static inline std::unique_ptr<engine::Window> window_;
};
