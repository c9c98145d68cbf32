#pragma once

#include <cstdint>
#include <vector>

#include "platform/jpeg_decode.h"
#include "platform/pixels.h"

namespace mozaru::platform {

// Where the decoded picture is two or more times the result in a
// direction, whole groups of its pixels are averaged as the rows arrive,
// leaving the bilinear filter a shrink below two. cairo's bilinear filter,
// shrinking by two or more, would skip source pixels and alias fine detail;
// its GOOD filter, a box, takes some twenty times as long (a quarter of a
// second at 3840x2160).
class PixelGroups {
 public:
  // The largest power of two not above the shrink, so that a full group's
  // average is a shift, and at most 4096, so that a group's sum of 255s
  // fits in 32 bits.
  static int GroupSize(int decoded, int result);

  PixelGroups() = default;
  // For rows `decoded_width` pixels wide in groups of group_width x
  // group_height pixels, or why the memory for its rows could not be had.
  static Result<PixelGroups> Create(int decoded_width, int group_width,
                                    int group_height);

  // Room for the next decoded rows of the current group.
  RowSink::Band Room();
  // Adds the first `rows` rows of the room to their groups' sums.
  void Add(int rows);
  // Whether the current group has all its rows.
  bool Complete() const { return gathered_rows_ == group_height_; }
  // Writes the current groups' averages as one row of 4-byte pixels, the
  // last group of columns and, at the bottom of the picture, of rows
  // averaged over the pixels it has, and starts the next groups.
  void Finish(unsigned char* row);

 private:
  PixelGroups(int decoded_width, int group_width, int group_height,
              PixelBuffer incoming);

  // The last group of columns may be short.
  int GroupColumns(int column) const;

  int decoded_width_ = 0;
  int group_width_ = 1;
  int group_height_ = 1;
  int grouped_width_ = 0;
  PixelBuffer incoming_;   // decoded rows to be grouped
  int gathered_rows_ = 0;  // rows of the current group summed so far
  std::vector<uint32_t> sums_;
};

}  // namespace mozaru::platform
