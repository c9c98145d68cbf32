// End-to-end test harness: a private Xvfb, child processes, window lookup,
// real input through XTest, screenshots and cursor checks.
//
// Everything here is meant for one test thread. Failures that leave a test
// unable to go on (Xvfb does not start, a program cannot be executed, a
// window that must exist does not) throw std::runtime_error with a message
// that says what went wrong; GoogleTest reports it as the test's failure.
// Everything that waits takes a timeout.
#ifndef MOZARU_TESTS_SUPPORT_X_HARNESS_H_
#define MOZARU_TESTS_SUPPORT_X_HARNESS_H_

#include "tests/support/process.h"
#include "tests/support/rgb.h"
#include "tests/support/screenshot.h"
#include "tests/support/wait.h"
#include "tests/support/x_input.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

#endif  // MOZARU_TESTS_SUPPORT_X_HARNESS_H_
