// A rectangle of pixels, and the smallest rectangle around two: what a
// delivery changed, as one rectangle a screen can repaint.
#pragma once

#include <algorithm>
#include <cstdint>

struct Area {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  static Area whole(uint32_t width, uint32_t height) { return {0, 0, width, height}; }

  bool empty() const { return width == 0 || height == 0; }

  // The smallest rectangle that holds both.
  Area around(const Area& other) const {
    if (other.empty()) return *this;
    if (empty()) return other;
    const uint32_t left = std::min(x, other.x);
    const uint32_t top = std::min(y, other.y);
    const uint32_t right = std::max(x + width, other.x + other.width);
    const uint32_t bottom = std::max(y + height, other.y + other.height);
    return {left, top, right - left, bottom - top};
  }

  bool contains(const Area& other) const {
    return other.empty() || (other.x >= x && other.y >= y && other.x + other.width <= x + width &&
                             other.y + other.height <= y + height);
  }

  bool operator==(const Area& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};
