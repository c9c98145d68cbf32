#include "platform/jpeg_decode.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

// jpeglib.h uses FILE and size_t without declaring them, so it comes after
// <cstdio>; jerror.h depends on the configuration jpeglib.h reads.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace mozaru::platform {
namespace {

// cairo's RGB24 pixel is the native-endian 32-bit word 0x00RRGGBB, which
// libjpeg-turbo can write directly.
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);
constexpr J_COLOR_SPACE kCairoRgb24 =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// libjpeg reports fatal errors and warnings through this. Fatal errors jump
// back to the setjmp in RunDecoder instead of calling exit(); nothing is ever
// printed.
struct ErrorTrap {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is one to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Bytes read from a file at a time. libjpeg-turbo decodes an MCU on its
// fast path only when the buffer holds the worst case for it (512 bytes a
// block, 3 kB for the usual 4:2:0 MCU), so its own 4 kB stdio buffer sends
// most MCUs of a large photo down the slow path.
constexpr size_t kFileBufferBytes = size_t{64} << 10;

// A libjpeg data source reading a stdio file, as jpeg_stdio_src does but
// through a larger buffer. A file that ends early reads on as an end of
// image, with the same warning (which refuses the picture).
struct FileSource {
  jpeg_source_mgr manager;  // first, so libjpeg's pointer to it is one to us
  FILE* file;
  bool start_of_file;
  JOCTET buffer[kFileBufferBytes];
};

// libjpeg calls its progress monitor before each row of blocks that it reads
// from a multi-scan file, and each time it hands out rows: often enough to
// stop a decode at once.
struct Progress {
  jpeg_progress_mgr manager;  // first, so libjpeg's pointer to it is one to us
  const std::stop_token* stop;
  // The work of the scans read so far, counted for multi-scan files only: a
  // single scan is one pass over the picture, which the pixel budget bounds.
  bool count_scans;
  int counted_scan;
  int64_t scan_blocks;
};

// The libjpeg state lives with the caller rather than as locals of the
// function that calls setjmp, so its values are well defined after a longjmp.
struct Decoder {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  FileSource file_source;
  Progress progress;
};

void StartFileSource(j_decompress_ptr info) {
  reinterpret_cast<FileSource*>(info->src)->start_of_file = true;
}

boolean FillFileBuffer(j_decompress_ptr info) {
  FileSource* source = reinterpret_cast<FileSource*>(info->src);
  size_t got =
      std::fread(source->buffer, 1, sizeof source->buffer, source->file);
  if (got == 0) {
    if (source->start_of_file) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->start_of_file = false;
  return TRUE;
}

void SkipFileBytes(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& manager = *info->src;
  while (count > static_cast<long>(manager.bytes_in_buffer)) {
    count -= static_cast<long>(manager.bytes_in_buffer);
    FillFileBuffer(info);
  }
  manager.next_input_byte += count;
  manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void EndFileSource(j_decompress_ptr) {}

void ReadFromFile(Decoder& decoder, FILE* file) {
  FileSource& source = decoder.file_source;
  source.manager.init_source = StartFileSource;
  source.manager.fill_input_buffer = FillFileBuffer;
  source.manager.skip_input_data = SkipFileBytes;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = EndFileSource;
  source.manager.bytes_in_buffer = 0;
  source.manager.next_input_byte = nullptr;
  source.file = file;
  decoder.info.src = &source.manager;
}

[[noreturn]] void EscapeFromLibjpeg(j_common_ptr info) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
  info->err->format_message(info, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings that mean part of the picture could not be decoded: libjpeg would
// paint it grey or garbled and carry on. Showing such a picture across the
// whole screen is worse than falling back to another, so these refuse the
// file. Other warnings (stray bytes between segments, an odd JFIF version, a
// broken ICC profile, which is ignored anyway) leave the pixels intact.
bool LosesPictureData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      return true;
    default:
      return false;
  }
}

// Ends the decode with a message of ours.
[[noreturn]] void GiveUp(j_common_ptr info, const char* why) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
  std::snprintf(trap->message, sizeof trap->message, "%s", why);
  std::longjmp(trap->jump, 1);
}

// Each scan visits every block of the components it holds, however little
// it stores in them; the first look after its header counts them.
void CountScan(Progress& progress, const jpeg_decompress_struct& info) {
  if (!progress.count_scans ||
      info.input_scan_number == progress.counted_scan) {
    return;
  }
  progress.counted_scan = info.input_scan_number;
  for (int i = 0; i < info.comps_in_scan; ++i) {
    const jpeg_component_info* component = info.cur_comp_info[i];
    progress.scan_blocks += static_cast<int64_t>(component->width_in_blocks) *
                            component->height_in_blocks;
  }
}

void WatchProgress(j_common_ptr common) {
  Progress* progress = reinterpret_cast<Progress*>(common->progress);
  if (progress->stop->stop_requested()) GiveUp(common, "reading abandoned");
  const auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMostScans) {
    char why[80];
    std::snprintf(why, sizeof why,
                  "the picture has more than %d scans, which no photo has",
                  kMostScans);
    GiveUp(common, why);
  }
  CountScan(*progress, *info);
  if (progress->scan_blocks > kMostScanBlocks) {
    char why[120];
    std::snprintf(why, sizeof why,
                  "the picture's scans visit more than %lld million blocks, "
                  "which no photo needs",
                  static_cast<long long>(kMostScanBlocks / 1'000'000));
    GiveUp(common, why);
  }
}

void EmitMessage(j_common_ptr info, int level) {
  if (level < 0 && LosesPictureData(info->err->msg_code)) {
    EscapeFromLibjpeg(info);
  }
}

void DiscardMessage(j_common_ptr) {}

// A length at an M/8 scale, rounded up as libjpeg does.
int64_t Scaled(int64_t length, int eighths) {
  return (length * eighths + 7) / 8;
}

// The smallest M whose M/8 scale still covers the target in both directions.
int ChooseEighths(int64_t width, int64_t height, int target_width,
                  int target_height) {
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (Scaled(width, eighths) >= target_width &&
        Scaled(height, eighths) >= target_height) {
      return eighths;
    }
  }
  return 8;
}

int64_t TimesFourSaturated(int64_t value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  return value > kMax / 4 ? kMax : value * 4;
}

uint32_t InkToChannel(uint32_t colour_left, uint32_t black_left) {
  return (colour_left * black_left + 127) / 255;
}

// libjpeg-turbo cannot turn CMYK into RGB, so CMYK rows are decoded as four
// bytes a pixel into the rows themselves and converted in place. Photoshop,
// which writes the Adobe marker, stores CMYK inverted (255 = no ink).
void CmykToRgb24(unsigned char* row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned char* pixel = row + 4 * static_cast<size_t>(x);
    uint32_t left[4];
    for (int i = 0; i < 4; ++i) {
      left[i] = inverted ? pixel[i] : 255u - pixel[i];
    }
    const uint32_t rgb = InkToChannel(left[0], left[3]) << 16 |
                         InkToChannel(left[1], left[3]) << 8 |
                         InkToChannel(left[2], left[3]);
    std::memcpy(pixel, &rgb, sizeof rgb);
  }
}

// What RunDecoder found out. Plain data rather than a Result, so that it can
// be written on the far side of setjmp (libjpeg's error exit).
struct Outcome {
  bool decoded = false;
  bool sink_failed = false;
  int source_width = 0;
  int source_height = 0;
  char message[JMSG_LENGTH_MAX + 160] = {};
};

// Reads the header, checks the decoded size, and streams the rows into the
// sink. Any libjpeg call may longjmp out of here, so nothing in this function
// may have a destructor.
void DecodeRows(Decoder& decoder, const Source& source, const Request& request,
                RowSink& sink, Outcome& outcome) {
  jpeg_decompress_struct& info = decoder.info;
  if (source.file != nullptr) {
    ReadFromFile(decoder, source.file);
  } else {
    jpeg_mem_src(&info, source.data, source.size);
  }
  jpeg_read_header(&info, TRUE);
  outcome.source_width = static_cast<int>(info.image_width);
  outcome.source_height = static_cast<int>(info.image_height);

  const int eighths =
      DecodeEighths(info.image_width, info.image_height, request);
  info.scale_num = eighths;
  info.scale_denom = 8;
  const bool cmyk =
      info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : kCairoRgb24;
  // The fast integer IDCT measured no faster here, and it is less exact.
  info.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&info);

  const int64_t width = info.output_width;
  const int64_t height = info.output_height;
  if (width <= 0 || height <= 0) {
    std::snprintf(outcome.message, sizeof outcome.message,
                  "the picture has no pixels");
    return;
  }
  if (width * height > request.pixel_budget) {
    std::snprintf(outcome.message, sizeof outcome.message,
                  "%dx%d decodes at %d/8 to %lldx%lld pixels, over the budget "
                  "of %lld",
                  outcome.source_width, outcome.source_height, eighths,
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(request.pixel_budget));
    return;
  }
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    std::snprintf(outcome.message, sizeof outcome.message,
                  "%lldx%lld pixels is too wide or tall for a picture (at most "
                  "%lld a side)",
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(kMaxSurfaceSide));
    return;
  }

  // Progressive and other multi-scan files keep every DCT coefficient of the
  // full-size picture until the last scan arrives, whatever the output scale:
  // 128 bytes per 8x8 block of each component. A forged header can ask for
  // gigabytes here, which libjpeg would allocate and zero.
  const int64_t store_limit = TimesFourSaturated(request.pixel_budget);
  if (jpeg_has_multiple_scans(&info)) {
    int64_t store = 0;
    for (int c = 0; c < info.num_components; ++c) {
      store += static_cast<int64_t>(info.comp_info[c].width_in_blocks) *
               info.comp_info[c].height_in_blocks *
               static_cast<int64_t>(sizeof(JBLOCK));
    }
    if (store > store_limit) {
      std::snprintf(outcome.message, sizeof outcome.message,
                    "this multi-scan %dx%d picture needs %lld MB of decoder "
                    "memory, over the %lld MB the budget allows",
                    outcome.source_width, outcome.source_height,
                    static_cast<long long>(store >> 20),
                    static_cast<long long>(store_limit >> 20));
      return;
    }
  }
  // Should the estimate above ever fall short, libjpeg fails cleanly instead.
  // The headroom covers its small buffers, which count against the limit.
  constexpr int64_t kHeadroom = int64_t{16} << 20;
  constexpr int64_t kLongMax = std::numeric_limits<long>::max();
  info.mem->max_memory_to_use = static_cast<long>(
      std::min(store_limit, kLongMax - kHeadroom) + kHeadroom);

  decoder.progress.count_scans = jpeg_has_multiple_scans(&info) != FALSE;
  if (!sink.Start(static_cast<int>(width), static_cast<int>(height))) {
    outcome.sink_failed = true;
    return;
  }
  jpeg_start_decompress(&info);
  const bool inverted_cmyk = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    const RowSink::Band band = sink.NextBand();
    int filled = 0;
    while (filled < band.rows && info.output_scanline < info.output_height) {
      JSAMPROW rows[kRowsPerRead];
      const int wanted = std::min(band.rows - filled, kRowsPerRead);
      for (int i = 0; i < wanted; ++i) {
        rows[i] = band.first_row + (filled + i) * band.stride;
      }
      const int got =
          static_cast<int>(jpeg_read_scanlines(&info, rows, wanted));
      if (got == 0) {
        // Only a suspending data source returns nothing, and ours never
        // suspend; stop rather than spin.
        std::snprintf(outcome.message, sizeof outcome.message,
                      "the decoder stopped giving rows");
        return;
      }
      if (cmyk) {
        for (int i = 0; i < got; ++i) {
          CmykToRgb24(rows[i], info.output_width, inverted_cmyk);
        }
      }
      filled += got;
    }
    if (!sink.FinishBand(filled)) {
      outcome.sink_failed = true;
      return;
    }
  }
  jpeg_finish_decompress(&info);
  outcome.decoded = true;
}

// The only function that calls setjmp. It holds no objects with destructors
// and leaves the libjpeg state to `decoder`, which outlives it.
void RunDecoder(Decoder& decoder, const Source& source, const Request& request,
                RowSink& sink, Outcome& outcome) {
  decoder.info.err = jpeg_std_error(&decoder.trap.manager);
  decoder.trap.manager.error_exit = EscapeFromLibjpeg;
  decoder.trap.manager.emit_message = EmitMessage;
  decoder.trap.manager.output_message = DiscardMessage;
  if (setjmp(decoder.trap.jump) != 0) {
    std::snprintf(outcome.message, sizeof outcome.message, "%s",
                  decoder.trap.message);
    jpeg_destroy_decompress(&decoder.info);
    return;
  }
  jpeg_create_decompress(&decoder.info);
  decoder.progress.manager.progress_monitor = WatchProgress;
  decoder.progress.stop = &request.stop;
  decoder.progress.count_scans = false;
  decoder.progress.counted_scan = 0;
  decoder.progress.scan_blocks = 0;
  decoder.info.progress = &decoder.progress.manager;
  DecodeRows(decoder, source, request, sink, outcome);
  jpeg_destroy_decompress(&decoder.info);
}

}  // namespace

Result<JpegPicture> Decode(const Source& source, const std::string& origin,
                           const Request& request, RowSink& sink) {
  // Zeroed, so that jpeg_destroy_decompress is safe even when
  // jpeg_create_decompress fails half way.
  auto decoder = std::make_unique<Decoder>();
  Outcome outcome;
  RunDecoder(*decoder, source, request, sink, outcome);
  if (!outcome.decoded) {
    std::string why = outcome.sink_failed ? sink.error() : outcome.message;
    return Error{origin + ": " + (why.empty() ? "cannot decode" : why)};
  }
  return JpegPicture{.surface = {},
                     .source_width = outcome.source_width,
                     .source_height = outcome.source_height};
}

int DecodeEighths(int64_t width, int64_t height, const Request& request) {
  const int eighths =
      ChooseEighths(width, height, request.target_width, request.target_height);
  const int faster =
      static_cast<int>(std::bit_ceil(static_cast<unsigned>(eighths)));
  if (request.simd_scales && faster != eighths &&
      Scaled(width, faster) * Scaled(height, faster) <= request.pixel_budget) {
    return faster;
  }
  return eighths;
}

Status CheckSize(int width, int height, int64_t most) {
  if (width <= 0 || height <= 0 || width > most || height > most) {
    return Error{"the size " + std::to_string(width) + "x" +
                 std::to_string(height) + " is not usable"};
  }
  return {};
}

}  // namespace mozaru::platform
