#pragma once

#include <ostream>

#include "forms/companion/args.h"

namespace mozaru::tool {

// `mozaru trace`: one JSON line per puzzle start of a headless saver run.
Result<int> RunTrace(Args& args, std::ostream& out);

// `mozaru idioms`: the built-in table as UTF-8 TSV.
Result<int> RunIdioms(Args& args, std::ostream& out);

}  // namespace mozaru::tool
