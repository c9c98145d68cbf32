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
  // The part inside both; empty (at this one's origin) when they do not
  // overlap.
  Rect Intersect(const Rect& other) const {
    const int l = left > other.left ? left : other.left;
    const int t = top > other.top ? top : other.top;
    const int r = right() < other.right() ? right() : other.right();
    const int b = bottom() < other.bottom() ? bottom() : other.bottom();
    if (r <= l || b <= t) return {left, top, 0, 0};
    return {l, t, r - l, b - t};
  }
  bool operator==(const Rect&) const = default;
};

}  // namespace mozaru
