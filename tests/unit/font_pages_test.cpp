#include "platform/font_pages.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/text.h"

namespace mozaru::platform {
namespace {

uint32_t Big32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

// Where the glyph outlines ('glyf') of a TrueType file lie in it; an empty
// range for any other file.
std::pair<uint64_t, uint64_t> Outlines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(12, '\0');
  if (!in.read(head.data(), 12)) return {};
  const size_t tables =
      (static_cast<uint8_t>(head[4]) << 8) | static_cast<uint8_t>(head[5]);
  std::string records(16 * tables, '\0');
  if (!in.read(records.data(), static_cast<std::streamsize>(records.size()))) {
    return {};
  }
  for (size_t i = 0; i < tables; ++i) {
    if (records.compare(16 * i, 4, "glyf") == 0) {
      const uint64_t start = Big32(records, 16 * i + 8);
      return {start, start + Big32(records, 16 * i + 12)};
    }
  }
  return {};
}

// The pages of one mapping of a font file that hold its outlines.
struct Outline {
  const unsigned char* memory;  // in the mapping
  uint64_t file_offset;
  size_t size;
};

// Every mapping of `font` in this process, cut to whole pages of its
// outlines.
std::vector<Outline> MappedOutlines(const std::string& font) {
  const long page = sysconf(_SC_PAGESIZE);
  const auto [first, last] = Outlines(font);
  std::vector<Outline> outlines;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode >> path;
    if (path != font) continue;
    const uint64_t start = std::stoull(range, nullptr, 16);
    const uint64_t stop =
        std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    const uint64_t mapped = std::stoull(offset, nullptr, 16);
    const uint64_t from = (std::max(first, mapped) + page - 1) / page * page;
    const uint64_t to = std::min(last, mapped + (stop - start)) / page * page;
    if (to <= from) continue;
    outlines.push_back(
        {reinterpret_cast<const unsigned char*>(start + (from - mapped)), from,
         static_cast<size_t>(to - from)});
  }
  return outlines;
}

// How many of those pages are resident in this process (not merely in the
// page cache); -1 when the kernel does not say.
long Resident(const std::vector<Outline>& outlines) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return -1;
  const long page = sysconf(_SC_PAGESIZE);
  long resident = 0;
  for (const Outline& outline : outlines) {
    for (size_t at = 0; at < outline.size; at += page) {
      const auto address = reinterpret_cast<uintptr_t>(outline.memory) + at;
      uint64_t entry = 0;
      if (pread(pagemap, &entry, sizeof entry,
                static_cast<off_t>(address / page * sizeof entry)) !=
          sizeof entry) {
        close(pagemap);
        return -1;
      }
      if (entry >> 63) ++resident;
    }
  }
  close(pagemap);
  return resident;
}

// The file that the layout's first run is set in.
std::string FileOf(const std::string& text) {
  PangoContext* context =
      pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font =
      pango_font_description_from_string(kPMinchoFamilies);
  pango_font_description_set_absolute_size(font, 40 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  const auto* run = static_cast<const PangoGlyphItem*>(
      pango_layout_get_line_readonly(layout, 0)->runs->data);
  FcChar8* path = nullptr;
  FcPatternGetString(
      pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font)),
      FC_FILE, 0, &path);
  std::string file;
  if (char* real = realpath(reinterpret_cast<const char*>(path), nullptr)) {
    file = real;
    std::free(real);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  return file;
}

// Every twentieth kanji of the common range, so that their outlines lie
// all over the font file.
std::string ManyKanji() {
  std::u16string text;
  for (char16_t c = 0x4e00; c < 0x4e00 + 20 * 60; c += 20) text += c;
  return Utf16ToUtf8(text);
}

// Once the main loop is idle, the outline pages of the fonts that the
// saver's text was set in go back, from FreeType's mapping and from
// HarfBuzz's, and what is read there afterwards is the file's own bytes.
TEST(FontPagesTest, OutlinesGoBackAndReadTheSameAfterwards) {
  const std::string text = ManyKanji();
  FontPages pages;
  const TextLine line({kPMinchoFamilies, 40, false, false, &pages}, text);
  ASSERT_TRUE(line.Rasterize(60 * 41, 60, Align::kLeft));
  const std::string file = FileOf(text);
  const std::vector<Outline> outlines = MappedOutlines(file);
  ASSERT_FALSE(outlines.empty()) << file << " is not mapped";
  // Every page read, as glyphs drawn over a long run would read them.
  size_t read = 0;
  for (const Outline& outline : outlines) {
    read +=
        std::string(reinterpret_cast<const char*>(outline.memory), outline.size)
            .size();
  }
  ASSERT_GT(read, 0u);
  const long resident = Resident(outlines);
  if (resident < 0) GTEST_SKIP() << "the kernel does not show page tables";
  ASSERT_GT(resident, 0);

  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(Resident(outlines), 0) << file;
  std::ifstream in(file, std::ios::binary);
  for (const Outline& outline : outlines) {
    std::string bytes(outline.size, '\0');
    in.seekg(static_cast<std::streamoff>(outline.file_offset));
    ASSERT_TRUE(
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(outline.memory),
                            outline.size) == bytes);
  }
}

}  // namespace
}  // namespace mozaru::platform
