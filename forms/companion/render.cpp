/*
 * Turns the options of two commands into a RenderOptions, builds the saver form from them, steps
 * its timer by hand and paints it to PNG through cairo. Both commands take the same path: layout,
 * data folder and seed go into CreateSaverForm, Timer1Timer moves the form on, and WriteFrame
 * saves what it shows. They differ in what -o means, a file for one and a folder for the other,
 * and in whether just the last state or each one is saved. Bad options come back as an Error,
 * while a picture that cannot be written is told on stderr and gives exit code 1.
 */
#include "forms/companion/render.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "forms/saver_form.h"
#include "forms/startup.h"
#include "platform/cairo_ref.h"
#include "platform/program_folder.h"

namespace mozaru::tool {
namespace {

struct RenderOptions {
  uint64_t seed = 1;
  int ticks = 0;
  int width = 1024;
  int height = 768;
  int dpi = 96;
  int scale = 1;
  bool fit = false;
  platform::DataFolders data = platform::ProgramDataFolders();
  // Stays empty until -o is read, which is how the parser notices that it is missing.
  std::string output;
};

// Splits at the first 'x', so "800x600" gives 800 and 600, while "800x600x2" hands "600x2" to the
// height's parser. The width is stored before the height is read, so after an error the options
// may be half changed; ParseRenderOptions then returns the error and drops them.
Status ParseSize(const std::string& text, RenderOptions& options) {
  const size_t x = text.find('x');
  if (x == std::string::npos) {
    return Error{"--size: '" + text + "' is not WIDTHxHEIGHT"};
  }
  if (Status taken = Into(ParseInteger("--size", text.substr(0, x), 1, 16384),
                          options.width);
      !taken) {
    return taken;
  }
  return Into(ParseInteger("--size", text.substr(x + 1), 1, 16384),
              options.height);
}

Result<RenderOptions> ParseRenderOptions(Args& args, const char* command) {
  RenderOptions options;
  while (!args.Done()) {
    const std::string_view option = args.Next();
    Status taken;
    if (option == "--seed") {
      taken = Into(args.Seed(option), options.seed);
    } else if (option == "--ticks") {
      taken = Into(args.Integer(option, 0, 10000000), options.ticks);
    } else if (option == "--size") {
      const Result<std::string> size = args.Value(option);
      taken = size ? ParseSize(*size, options) : size.status();
    } else if (option == "--dpi") {
      taken = Into(args.Integer(option, 24, 960), options.dpi);
    } else if (option == "--scale") {
      taken = Into(args.Integer(option, 1, 8), options.scale);
    } else if (option == "--fit") {
      options.fit = true;
    } else if (option == "--data") {
      taken = Into(args.Data(option), options.data);
    } else if (option == "-o") {
      taken = Into(args.Value(option), options.output);
    } else {
      return Error{std::string(command) + ": unknown option '" +
                   std::string(option) + "'"};
    }
    // One check serves all the branches above, so a bad value ends the parsing before the next
    // option is taken.
    MOZARU_TRY(taken);
  }
  // Asked only after the loop, because -o may stand anywhere among the options.
  if (options.output.empty()) {
    return Error{std::string(command) + ": -o is required"};
  }
  return options;
}

// The picture is `--size` device pixels; the desktop's resolution and
// scale say how large the design stands in it.
Layout LayoutFor(const RenderOptions& options) {
  return ComputeLayout(ScreenShape{options.width, options.height, options.dpi,
                                   options.scale, options.fit});
}

// Paints the whole form into a new picture and writes it as PNG.
Status WriteFrame(const TMozaruSaverForm& form, const std::string& path) {
  // Taken from the form itself, so that the surface has the very size the form was laid out for.
  const Layout& layout = form.engine().layout();
  MOZARU_TRY_ASSIGN(const platform::Surface surface,
                    platform::CreateImageSurface(CAIRO_FORMAT_RGB24,
                                                 layout.width, layout.height));
  MOZARU_TRY_ASSIGN(const platform::Context context,
                    platform::CreateContext(surface.get()));
  form.Paint(context.get());
  const cairo_status_t written =
      cairo_surface_write_to_png(surface.get(), path.c_str());
  if (written != CAIRO_STATUS_SUCCESS) {
    return Error{"cannot write " + path + ": " +
                 cairo_status_to_string(written)};
  }
  // A success status is not enough here: the file must also be found under its name before the
  // frame counts as written.
  if (!std::filesystem::exists(path)) return Error{"cannot write " + path};
  return {};
}

// Says why a frame could not be had, as the command's exit code.
int FrameFailed(const char* command, const Status& status) {
  std::fprintf(stderr, "mozaru: %s: %s\n", command, status.message().c_str());
  return 1;
}

}  // namespace

Result<int> RunRender(Args& args, std::ostream& out) {
  MOZARU_TRY_ASSIGN(const RenderOptions options,
                    ParseRenderOptions(args, "render"));
  // Declared before the form, so it is destroyed after it and outlives the form it is handed to.
  Generator generator(options.seed);
  const std::unique_ptr<TMozaruSaverForm> made = CreateSaverForm(
      LayoutFor(options), ReadSaverStart(options.data), generator);
  TMozaruSaverForm& form = *made;
  // With --ticks 0 the loop does not run and the form is painted as it was created; with 3 it
  // moves on three times and just the last state is painted.
  for (int t = 0; t < options.ticks; ++t) form.Timer1Timer();
  if (const Status written = WriteFrame(form, options.output); !written) {
    return FrameFailed("render", written);
  }
  out << options.output << "\n";
  return 0;
}

Result<int> RunRecord(Args& args, std::ostream& out) {
  MOZARU_TRY_ASSIGN(const RenderOptions options,
                    ParseRenderOptions(args, "record"));
  std::error_code error;
  // The error is left unread on purpose of the flow below: with no folder to write into, the first
  // WriteFrame fails and reports it.
  std::filesystem::create_directories(options.output, error);
  Generator generator(options.seed);
  const std::unique_ptr<TMozaruSaverForm> made = CreateSaverForm(
      LayoutFor(options), ReadSaverStart(options.data), generator);
  TMozaruSaverForm& form = *made;
  // Runs to ticks inclusive, because frame 0 is the state before any tick: --ticks 3 writes four
  // files, frame-0000.png to frame-0003.png.
  for (int t = 0; t <= options.ticks; ++t) {
    if (t > 0) form.Timer1Timer();
    // The largest tick the parser lets through, 10000000, makes "frame-10000000.png", 18
    // characters and the terminator, so 32 is enough. From tick 10000 on the names grow longer,
    // and sorting them as text no longer gives their order in time.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", t);
    const std::string path = options.output + "/" + name;
    // The first failure ends the run; the frames already written stay in the folder.
    if (const Status written = WriteFrame(form, path); !written) {
      return FrameFailed("record", written);
    }
  }
  out << options.output << "\n";
  return 0;
}

}  // namespace mozaru::tool
