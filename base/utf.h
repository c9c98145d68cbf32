#pragma once

#include <string>
#include <string_view>

namespace mozaru {

// UTF-16 lives in the model; UTF-8 only at the edges (files, terminals,
// drawing). Unpaired surrogates become U+FFFD rather than invalid UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace mozaru
