#pragma once

namespace mozaru {

struct Point {
  int left = 0;
  int top = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int right() const { return left + width; }
  int bottom() const { return top + height; }
  Point origin() const { return {left, top}; }
  bool Contains(int x, int y) const {
    return x >= left && x < right() && y >= top && y < bottom();
  }
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect&) const = default;
};

}  // namespace mozaru
