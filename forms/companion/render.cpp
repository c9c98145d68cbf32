/*
 * Draws the saver form without a screen and saves it as PNG, either once after a number of ticks
 * or after creation and again after each tick. Both commands take the same options, build the form
 * from a seeded generator and the user's data, and call Timer1Timer themselves, so no time is
 * waited for between ticks. A frame that cannot be written ends the command with exit code 1.
 */
#include "forms/companion/render.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "forms/saver_form.h"
#include "forms/startup.h"
#include "platform/program_folder.h"

namespace mozaru::tool {
namespace {

// The seed is fixed at 1 unless given, so runs without --seed start from the same generator state.
// `output` stays empty until -o is read, which is how its absence is noticed.
struct RenderOptions {
  uint64_t seed = 1;
  int ticks = 0;
  int width = 1024;
  int height = 768;
  int dpi = 96;
  platform::DataFolders data = platform::ProgramDataFolders();
  std::string output;
};

// Splits at the first 'x': in "1920x1080" it is at position 4, so characters 0 to 3 are the width
// and those from 5 on the height. Both are parsed with the bounds 1 and 16384.
void ParseSize(const std::string& text, RenderOptions& options) {
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    throw UsageError("--size: '" + text + "' is not WIDTHxHEIGHT");
  }
  options.width =
      static_cast<int>(ParseInteger("--size", text.substr(0, x), 1, 16384));
  options.height =
      static_cast<int>(ParseInteger("--size", text.substr(x + 1), 1, 16384));
}

// Options may come in any order, and a repeated one overrides the earlier value. The check for -o
// therefore waits until the arguments are used up. `command` is needed just for the error texts.
RenderOptions ParseRenderOptions(Args& args, const char* command) {
  RenderOptions options;
  while (!args.Done()) {
    const std::string_view option = args.Next();
    if (option == "--seed") {
      options.seed = ParseSeed(args.Value(option));
    } else if (option == "--ticks") {
      options.ticks = static_cast<int>(
          ParseInteger(option, args.Value(option), 0, 10000000));
    } else if (option == "--size") {
      ParseSize(args.Value(option), options);
    } else if (option == "--dpi") {
      options.dpi =
          static_cast<int>(ParseInteger(option, args.Value(option), 24, 960));
    } else if (option == "--data") {
      options.data = platform::DataFoldersIn(args.Folder(option));
    } else if (option == "-o") {
      options.output = args.Value(option);
    } else {
      throw UsageError(std::string(command) + ": unknown option '" +
                       std::string(option) + "'");
    }
  }
  if (options.output.empty()) {
    throw UsageError(std::string(command) + ": -o is required");
  }
  return options;
}

// Paints the whole form into a new picture and writes it as PNG.
bool WriteFrame(const TMozaruSaverForm& form, const std::string& path) {
  const Layout& layout = form.engine().layout();
  Cairo::RefPtr<Cairo::ImageSurface> surface = Cairo::ImageSurface::create(
      Cairo::FORMAT_RGB24, layout.width, layout.height);
  form.Paint(Cairo::Context::create(surface));
  // cairomm reports a failed write by throwing; it becomes false here so that the caller can name
  // the path.
  try {
    surface->write_to_png(path);
  } catch (const std::exception&) {
    return false;
  }
  return std::filesystem::exists(path);
}

}  // namespace

int RunRender(Args& args, std::ostream& out) {
  const RenderOptions options = ParseRenderOptions(args, "render");
  Generator generator(options.seed);
  const std::unique_ptr<TMozaruSaverForm> made =
      CreateSaverForm(ComputeLayout(options.width, options.height, options.dpi),
                      ReadSaverStart(options.data), generator);
  TMozaruSaverForm& form = *made;
  // With 0 ticks the picture shows the form as its creation left it.
  for (int t = 0; t < options.ticks; ++t) form.Timer1Timer();
  if (!WriteFrame(form, options.output)) {
    std::fprintf(stderr, "mozaru: cannot write %s\n", options.output.c_str());
    return 1;
  }
  out << options.output << "\n";
  return 0;
}

int RunRecord(Args& args, std::ostream& out) {
  const RenderOptions options = ParseRenderOptions(args, "record");
  std::error_code error;
  // The error is not looked at: a folder that already exists is fine, and one that could not be
  // made shows as a failed write of the first frame.
  std::filesystem::create_directories(options.output, error);
  Generator generator(options.seed);
  const std::unique_ptr<TMozaruSaverForm> made =
      CreateSaverForm(ComputeLayout(options.width, options.height, options.dpi),
                      ReadSaverStart(options.data), generator);
  TMozaruSaverForm& form = *made;
  // Runs to `ticks` inclusive, and the first pass does not tick: --ticks 3 gives four pictures,
  // frame-0000.png to frame-0003.png.
  for (int t = 0; t <= options.ticks; ++t) {
    if (t > 0) form.Timer1Timer();
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", t);
    const std::string path = options.output + "/" + name;
    if (!WriteFrame(form, path)) {
      std::fprintf(stderr, "mozaru: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  out << options.output << "\n";
  return 0;
}

}  // namespace mozaru::tool
