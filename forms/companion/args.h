#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/program_folder.h"

namespace mozaru::tool {

// A command-line mistake is an Error whose message names the option; the
// tool prints it with the usage and exits 2. Each command gives its exit
// code, or such a mistake.

// The options after the command word, taken one by one.
class Args {
 public:
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}

  bool Done() const { return next_ >= words_.size(); }
  std::string_view Next() { return words_[next_++]; }
  // The value that must follow `option`.
  Result<std::string> Value(std::string_view option);
  // The folder that must follow `option` (--data), ending with '/'. An
  // empty value is a mistake rather than the root folder.
  Result<std::string> Folder(std::string_view option);
  // The data folders of the folder that must follow `option` (--data).
  Result<platform::DataFolders> Data(std::string_view option);
  // The whole number within [min, max] that must follow `option`.
  Result<int64_t> Integer(std::string_view option, int64_t min, int64_t max);
  // The seed that must follow `option` (--seed): any 64-bit number.
  Result<uint64_t> Seed(std::string_view option);

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

// Whole decimal numbers only, within [min, max]; anything else is a mistake
// that names the option.
Result<int64_t> ParseInteger(std::string_view option, std::string_view text,
                             int64_t min, int64_t max);

// Stores the value of `result` in `to`, or gives back its error, so that an
// option's value and its mistake are taken in one line.
template <typename T, typename U>
Status Into(Result<T> result, U& to) {
  if (!result) return result.status();
  to = static_cast<U>(std::move(*result));
  return {};
}

}  // namespace mozaru::tool
