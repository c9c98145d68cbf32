#pragma once

#include <ostream>

#include "forms/companion/args.h"

namespace mozaru::tool {

// `mozaru preview-picture`: the still picture the saver shows in the display
// settings' preview: a solved board of four well-known idioms, 400 x 300.
Result<int> RunPreviewPicture(Args& args, std::ostream& out);

}  // namespace mozaru::tool
