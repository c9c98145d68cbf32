#include "platform/font_pages.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace mozaru::platform {

// A private, read-only mapping of a noted font file, as the process's list
// of mappings showed it. Only such a mapping holds nothing but the file's
// own pages, which a later read maps again.
struct FontMapping {
  uintptr_t start = 0;
  uintptr_t stop = 0;
  uint64_t offset = 0;  // in the file
  uint64_t inode = 0;
  uint32_t device_major = 0;
  uint32_t device_minor = 0;
  const FontPages::Ranges* read_once = nullptr;
};

namespace {

// How many page faults the text set may take before the pages of the fonts'
// tables read once go back. The kernel maps up to sixteen pages around the
// page of a fault: eight faults bring in at most half a megabyte, some
// four new kanji. (The process's resident count would say it directly, but
// the kernel keeps it in batches on each processor, which on a machine of
// many processors lag by megabytes.)
constexpr long kFaultsBeforeRelease = 8;

// The tables of a font that are read once: each glyph's outline when the
// glyph is first drawn, and the glyph names, which HarfBuzz checks through
// once when it opens the font. The others (the character map, the metrics,
// where each outline lies) are read again for every line of text: given
// back in the middle of setting text, they came back a few characters
// later, so they go back only when the loop is idle. The ticks between a
// puzzle start and the solved display set no new text.
bool IsReadOnce(std::string_view tag) {
  return tag == "glyf" || tag == "CFF " || tag == "CFF2" || tag == "post";
}

// The page faults this thread has taken: text is set on one thread.
long Faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The `size` bytes at `offset`; none when the file holds fewer there.
std::optional<std::string> ReadAt(int fd, uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  if (pread(fd, bytes.data(), size, static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(size)) {
    return std::nullopt;
  }
  return bytes;
}

uint32_t Big32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

// The tables read once of face `index` of an OpenType or TrueType file (or
// a collection of them); none when the file is not one.
FontPages::Ranges ReadOnceTables(const std::string& path, int index) {
  FontPages::Ranges ranges;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ranges;
  uint64_t directory = 0;
  if (const std::optional<std::string> head = ReadAt(fd, 0, 12);
      head && head->compare(0, 4, "ttcf") == 0) {
    const uint32_t faces = Big32(*head, 8);
    const std::optional<std::string> offset =
        index < 0 || static_cast<uint32_t>(index) >= faces
            ? std::nullopt
            : ReadAt(fd, 12 + 4 * static_cast<uint64_t>(index), 4);
    if (!offset) {
      close(fd);
      return ranges;
    }
    directory = Big32(*offset, 0);
  }
  if (const std::optional<std::string> head = ReadAt(fd, directory, 12)) {
    const size_t tables = (static_cast<uint8_t>((*head)[4]) << 8) |
                          static_cast<uint8_t>((*head)[5]);
    if (const std::optional<std::string> entries =
            ReadAt(fd, directory + 12, 16 * tables)) {
      const std::string& bytes = *entries;
      for (size_t i = 0; i < tables; ++i) {
        const std::string_view tag(bytes.data() + 16 * i, 4);
        if (IsReadOnce(tag)) {
          const uint64_t start = Big32(bytes, 16 * i + 8);
          ranges.push_back({start, start + Big32(bytes, 16 * i + 12)});
        }
      }
    }
  }
  close(fd);
  return ranges;
}

std::string_view NextField(std::string_view& line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const size_t end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

template <typename Number>
bool ParseHex(std::string_view text, Number* value) {
  return !text.empty() &&
         std::from_chars(text.data(), text.data() + text.size(), *value, 16)
                 .ec == std::errc();
}

// One line of /proc/self/maps, if it is such a mapping of a file of
// `read_once`.
std::optional<FontMapping> FontMappingIn(std::string_view line,
                                         const FontPages::ReadOnce& read_once) {
  const std::string_view range = NextField(line);
  const std::string_view permissions = NextField(line);
  const std::string_view offset = NextField(line);
  const std::string_view device = NextField(line);
  const std::string_view inode = NextField(line);
  const size_t path_start = line.find_first_not_of(' ');
  if (permissions != "r--p" || path_start == std::string_view::npos) {
    return std::nullopt;
  }
  const auto found = read_once.find(std::string(line.substr(path_start)));
  const size_t dash = range.find('-');
  const size_t colon = device.find(':');
  FontMapping mapping;
  if (found == read_once.end() || dash == std::string_view::npos ||
      colon == std::string_view::npos ||
      !ParseHex(range.substr(0, dash), &mapping.start) ||
      !ParseHex(range.substr(dash + 1), &mapping.stop) ||
      !ParseHex(offset, &mapping.offset) ||
      !ParseHex(device.substr(0, colon), &mapping.device_major) ||
      !ParseHex(device.substr(colon + 1), &mapping.device_minor) ||
      std::from_chars(inode.data(), inode.data() + inode.size(), mapping.inode)
              .ec != std::errc() ||
      mapping.stop <= mapping.start) {
    return std::nullopt;
  }
  mapping.read_once = &found->second;
  return mapping;
}

std::vector<FontMapping> ReadFontMappings(
    const FontPages::ReadOnce& read_once) {
  std::vector<FontMapping> mappings;
  const Result<FileHead> maps = ReadFileHead("/proc/self/maps", kAnySize);
  if (!maps) return mappings;
  std::string_view rest = maps->bytes;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (std::optional<FontMapping> mapping =
            FontMappingIn(rest.substr(0, end), read_once)) {
      mappings.push_back(*mapping);
    }
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return mappings;
}

// Linux 6.11's question about one mapping (PROCMAP_QUERY, an ioctl on
// /proc/self/maps): far cheaper than having the kernel write out the whole
// list of a few hundred mappings at every release.
struct MappingQuery {
  uint64_t size = sizeof(MappingQuery);
  uint64_t query_flags = 0;
  uint64_t query_addr = 0;
  uint64_t vma_start = 0;
  uint64_t vma_end = 0;
  uint64_t vma_flags = 0;
  uint64_t vma_page_size = 0;
  uint64_t vma_offset = 0;
  uint64_t inode = 0;
  uint32_t dev_major = 0;
  uint32_t dev_minor = 0;
  uint32_t vma_name_size = 0;
  uint32_t build_id_size = 0;
  uint64_t vma_name_addr = 0;
  uint64_t build_id_addr = 0;
};
constexpr unsigned long kQueryMapping = _IOWR('f', 17, MappingQuery);
constexpr uint64_t kFileBacked = 0x20;
constexpr uint64_t kReadable = 0x01;  // and not writable, executable, shared

// Whether the mapping is still the one the list showed; false also where
// the kernel cannot be asked.
bool StillMapped(const FontMapping& mapping) {
  static const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  MappingQuery query;
  query.query_flags = kFileBacked;
  query.query_addr = mapping.start;
  return maps >= 0 && ioctl(maps, kQueryMapping, &query) == 0 &&
         query.vma_start == mapping.start && query.vma_end == mapping.stop &&
         query.vma_offset == mapping.offset && query.inode == mapping.inode &&
         query.dev_major == mapping.device_major &&
         query.dev_minor == mapping.device_minor &&
         query.vma_flags == kReadable;
}

// Gives back the pages of the font's tables read once, or all its pages
// (`whole`), in one mapping.
void ReleaseIn(const FontMapping& mapping, bool whole) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (whole) {
    madvise(reinterpret_cast<void*>(mapping.start),
            mapping.stop - mapping.start, MADV_DONTNEED);
    return;
  }
  const uint64_t size = mapping.stop - mapping.start;
  for (const auto& [first, last] : *mapping.read_once) {
    // Whole pages inside both the table and the mapping.
    const uint64_t from = std::max(first, mapping.offset);
    const uint64_t to = std::min(last, mapping.offset + size);
    const uint64_t from_page = (from + page - 1) / page * page;
    const uint64_t to_page = to / page * page;
    if (to_page <= from_page) continue;
    madvise(
        reinterpret_cast<void*>(mapping.start + (from_page - mapping.offset)),
        to_page - from_page, MADV_DONTNEED);
  }
}

}  // namespace

FontPages::FontPages() = default;

FontPages::~FontPages() {
  if (idle_source_ != 0) g_source_remove(idle_source_);
}

// Called with the mutex held. The mappings are made and taken away on this
// thread only (by FreeType and HarfBuzz, for the text set), so the ones the
// kernel has just shown are still there when they are given back.
void FontPages::ReleaseLocked(bool whole) {
  if (!read_once_.empty()) {
    bool known = mappings_known_;
    for (const FontMapping& mapping : mappings_) {
      known = known && StillMapped(mapping);
    }
    if (!known) {
      mappings_ = ReadFontMappings(read_once_);
      mappings_known_ = true;
    }
    for (const FontMapping& mapping : mappings_) ReleaseIn(mapping, whole);
  }
  faults_at_release_ = Faults();
}

gboolean FontPages::ReleaseWhenIdle(gpointer data) {
  auto* pages = static_cast<FontPages*>(data);
  const std::lock_guard lock(pages->mutex_);
  pages->idle_source_ = 0;
  // Text set from glyphs drawn before reads nothing of the fonts.
  if (Faults() > pages->faults_at_release_) pages->ReleaseLocked(true);
  return G_SOURCE_REMOVE;
}

void FontPages::NoteFontsOf(PangoLayoutLine* line) {
  if (line == nullptr) return;
  const std::lock_guard lock(mutex_);
  for (const GSList* run = line->runs; run != nullptr; run = run->next) {
    PangoFont* font =
        static_cast<const PangoGlyphItem*>(run->data)->item->analysis.font;
    if (font == nullptr || !PANGO_IS_FC_FONT(font) ||
        !fonts_seen_.insert(font).second) {
      continue;
    }
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
      continue;
    }
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    // The process's mappings name a file by its own path, not by the links
    // that lead to it.
    char* real = realpath(reinterpret_cast<const char*>(file), nullptr);
    if (real == nullptr) continue;
    const std::string path = real;
    std::free(real);
    // The face of a collection; the bits above name an instance of a
    // variable font, which has the same tables.
    index &= 0xffff;
    if (!faces_seen_.insert({path, index}).second) continue;
    Ranges tables = ReadOnceTables(path, index);
    Ranges& ranges = read_once_[path];
    ranges.insert(ranges.end(), tables.begin(), tables.end());
    // Its mappings are yet to be found.
    mappings_known_ = false;
  }
}

void FontPages::NoteTextSet() {
  const std::lock_guard lock(mutex_);
  // The faults taken before any text was set are none of the fonts'.
  if (faults_at_release_ < 0) faults_at_release_ = Faults();
  if (Faults() - faults_at_release_ > kFaultsBeforeRelease) {
    ReleaseLocked(false);
  }
  if (idle_source_ == 0) {
    idle_source_ =
        g_idle_add_full(G_PRIORITY_LOW, &ReleaseWhenIdle, this, nullptr);
  }
}

}  // namespace mozaru::platform
