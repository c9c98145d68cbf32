#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mozaru::tool {

// A command-line mistake: the message goes to stderr and the tool exits 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The options after the command word, taken one by one.
class Args {
 public:
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}

  bool Done() const { return next_ >= words_.size(); }
  std::string_view Next() { return words_[next_++]; }
  // The value that must follow `option`.
  std::string Value(std::string_view option);
  // The folder that must follow `option` (--data), ending with '/'. An
  // empty value is a mistake rather than the root folder.
  std::string Folder(std::string_view option);

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

// Whole decimal numbers only, within [min, max]; anything else is a
// UsageError naming the option.
int64_t ParseInteger(std::string_view option, std::string_view text,
                     int64_t min, int64_t max);
uint64_t ParseSeed(std::string_view text);

}  // namespace mozaru::tool
