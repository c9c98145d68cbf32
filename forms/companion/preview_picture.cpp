#include "forms/companion/preview_picture.h"

#include <cstdio>
#include <string>

#include "forms/saver_form.h"
#include "model/builtin_idioms.h"
#include "platform/cairo_ref.h"
#include "platform/jpeg_write.h"
#include "platform/program_folder.h"

namespace mozaru::tool {
namespace {

// 疑心暗鬼, 羊頭狗肉, 千客万来 and 枝葉末節, left to right.
constexpr int kColumns[kColumnCount] = {49, 18, 43, 54};
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;

// A column's index is the idiom's position in the list given to the chooser: 0, 1, 2, 3 passes,
// while 1, 0, 2, 3 fails at the first column.
bool InOrder(const Slate& slate) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (slate.columns[c].index != c) return false;
  }
  return true;
}

// Paints the form, shrinks it to the picture's size and writes it.
Status WritePicture(const TMozaruSaverForm& form, const Layout& layout,
                    const std::string& path) {
  MOZARU_TRY_ASSIGN(const platform::Surface full,
                    platform::CreateImageSurface(CAIRO_FORMAT_RGB24,
                                                 layout.width, layout.height));
  {
    MOZARU_TRY_ASSIGN(const platform::Context context,
                      platform::CreateContext(full.get()));
    form.Paint(context.get());
  }
  MOZARU_TRY_ASSIGN(const platform::Surface small,
                    platform::CreateImageSurface(
                        CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight));
  MOZARU_TRY_ASSIGN(const platform::Context context,
                    platform::CreateContext(small.get()));
  cairo_t* cr = context.get();
  cairo_scale(cr, static_cast<double>(kPictureWidth) / layout.width,
              static_cast<double>(kPictureHeight) / layout.height);
  cairo_set_source_surface(cr, full.get(), 0, 0);
  cairo_paint(cr);
  return platform::WriteJpeg(small.get(), path, 90);
}

}  // namespace

Result<int> RunPreviewPicture(Args& args, std::ostream& out) {
  platform::DataFolders data = platform::ProgramDataFolders();
  std::string output;
  while (!args.Done()) {
    const std::string_view option = args.Next();
    Status taken;
    if (option == "--data") {
      taken = Into(args.Data(option), data);
    } else if (option == "-o") {
      taken = Into(args.Value(option), output);
    } else {
      return Error{"preview-picture: unknown option '" + std::string(option) +
                   "'"};
    }
    MOZARU_TRY(taken);
  }
  if (output.empty()) return Error{"preview-picture: -o is required"};

  // The four idioms are given to the form as the user's own, so the first
  // puzzle shows exactly them; the seed only decides their column order,
  // so take the first seed that puts them in the wanted order.
  std::vector<IdiomEntry> idioms;
  for (int index : kColumns) idioms.push_back(BuiltInIdioms()[index].ToEntry());
  const Layout layout = ComputeLayout(1024, 768, 96);
  for (uint64_t seed = 1; seed < 100000; ++seed) {
    Generator probe(seed);
    if (!InOrder(IdiomChooser(idioms).ChooseIdioms(probe))) continue;
    Generator generator(seed);
    TMozaruSaverForm form(layout, data, idioms, SaverSettings{}, generator);
    while (!form.engine().strips_visible()) form.Timer1Timer();

    const Status written = WritePicture(form, layout, output);
    if (!written) {
      std::fprintf(stderr, "mozaru: %s\n", written.message().c_str());
      return 1;
    }
    out << output << "\n";
    return 0;
  }
  std::fprintf(stderr, "mozaru: no seed puts the idioms in order\n");
  return 1;
}

}  // namespace mozaru::tool
