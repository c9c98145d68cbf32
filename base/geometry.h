#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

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
  bool Contains(const Rect& other) const {
    return other.left >= left && other.top >= top && other.right() <= right() &&
           other.bottom() <= bottom();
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
  // The smallest rectangle holding both.
  Rect Union(const Rect& other) const {
    const int l = left < other.left ? left : other.left;
    const int t = top < other.top ? top : other.top;
    const int r = right() > other.right() ? right() : other.right();
    const int b = bottom() > other.bottom() ? bottom() : other.bottom();
    return {l, t, r - l, b - t};
  }
  int64_t Area() const { return Empty() ? 0 : int64_t{width} * height; }
  bool operator==(const Rect&) const = default;
};

// The rectangles with every two whose bounding box is at most a quarter
// larger than the two together (a tile's old and new places, the tiles of a
// board) replaced by that box: fewer areas to paint, each costing a drawing
// context and a request to the display, for a few more pixels. What the
// rectangles covered stays covered. `may_join`, when given, must also
// accept the box.
inline std::vector<Rect> Coalesce(
    std::vector<Rect> rects,
    const std::function<bool(const Rect&)>& may_join = {}) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rects.size() && !merged; ++j) {
        const Rect both = rects[i].Union(rects[j]);
        if (both.Area() * 4 <= (rects[i].Area() + rects[j].Area()) * 5 &&
            (!may_join || may_join(both))) {
          rects[i] = both;
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
      }
    }
  }
  return rects;
}

// What of `from` lies outside `hole`: up to four rectangles, the rows
// above and below it, then the parts beside it.
inline std::vector<Rect> Subtract(const Rect& from, const Rect& hole) {
  const Rect inside = from.Intersect(hole);
  if (inside.Empty())
    return from.Empty() ? std::vector<Rect>{} : std::vector<Rect>{from};
  std::vector<Rect> parts;
  const auto add = [&parts](const Rect& part) {
    if (!part.Empty()) parts.push_back(part);
  };
  add({from.left, from.top, from.width, inside.top - from.top});
  add({from.left, inside.bottom(), from.width,
       from.bottom() - inside.bottom()});
  add({from.left, inside.top, inside.left - from.left, inside.height});
  add({inside.right(), inside.top, from.right() - inside.right(),
       inside.height});
  return parts;
}

// What of all of `from` lies outside `hole`.
inline std::vector<Rect> Subtract(const std::vector<Rect>& from,
                                  const Rect& hole) {
  std::vector<Rect> parts;
  for (const Rect& rect : from) {
    for (const Rect& part : Subtract(rect, hole)) parts.push_back(part);
  }
  return parts;
}

// What changed on the form since it was last painted.
struct Damage {
  bool full = false;
  std::vector<Rect> rects;

  void Add(const Rect& rect) {
    if (!full && !rect.Empty()) rects.push_back(rect);
  }
  void AddAll() {
    full = true;
    rects.clear();
  }
  bool None() const { return !full && rects.empty(); }
};

}  // namespace mozaru
