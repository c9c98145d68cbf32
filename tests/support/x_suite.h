// A test suite whose tests share one private X server of width x height,
// started before its first test and ended after its last.
#ifndef MOZARU_TESTS_SUPPORT_X_SUITE_H_
#define MOZARU_TESTS_SUPPORT_X_SUITE_H_

#include <gtest/gtest.h>

#include "tests/support/x_server.h"

namespace mozaru::e2e {

template <int width, int height>
class XSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(width, height); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  inline static XServer* server_ = nullptr;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_X_SUITE_H_
