/*
 * Prints a failed check's place and condition to standard error, then aborts the process.
 */
#include "base/check.h"

#include <cstdlib>
#include <iostream>

namespace mozaru {

void CheckFailed(const char* file, int line, const char* condition) {
  std::cerr << file << ":" << line << ": check failed: " << condition
            << std::endl;
  std::abort();
}

}  // namespace mozaru
