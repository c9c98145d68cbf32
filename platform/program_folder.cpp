#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

namespace mozaru::platform {

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) program = std::filesystem::current_path(error) / "program";
  std::string folder = program.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string DataFolder() { return ProgramFolder() + "MozaruData/"; }

}  // namespace mozaru::platform
