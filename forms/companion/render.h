#pragma once

#include <ostream>

#include "forms/companion/args.h"

namespace mozaru::tool {

// `mozaru render`: the saver form after its creation and T ticks, as PNG.
Result<int> RunRender(Args& args, std::ostream& out);

// `mozaru record`: one PNG per state, from creation to tick T.
Result<int> RunRecord(Args& args, std::ostream& out);

}  // namespace mozaru::tool
