#pragma once

#include <string>

namespace mozaru::platform {

// The folder of the running program, links resolved, with a trailing '/'.
// Data files are found beside the program, wherever it was installed.
std::string ProgramFolder();

// The data folder beside the program: ProgramFolder() + "MozaruData/".
std::string DataFolder();

}  // namespace mozaru::platform
