/*
 * Lower-cases single code points by a binary search over a table of runs, each run shifting evenly
 * spaced code points by one delta, and lower-cases UTF-16 text by decoding each surrogate pair,
 * mapping the code point and encoding the result again. The search needs the table sorted by first
 * code point.
 */
#include "lower_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace launcher {
namespace {

// Maps first, first + stride, ... (length code points) to each plus delta.
struct LowerRun {
  // 21 bits reach every code point up to 0x10FFFF.
  std::uint32_t first : 21;
  std::uint32_t length : 8;
  // Must not be zero: to_lower divides by it.
  std::uint32_t stride : 2;
  std::int32_t delta;
};

constexpr LowerRun lower_runs[] = {
#include "lower_case_table.inc"
};

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_code_point(Text& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
  } else {
    code_point -= 0x10000;
    // Example: 0x10400 becomes 0x400, giving units 0xD801 and 0xDC00.
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
  }
}

}  // namespace

char32_t to_lower(char32_t code_point) {
  // The last run starting at or before the code point is the only one that can hold it.
  auto after = std::upper_bound(std::begin(lower_runs), std::end(lower_runs), code_point,
                                [](char32_t cp, const LowerRun& run) { return cp < run.first; });
  if (after == std::begin(lower_runs)) return code_point;
  const LowerRun& run = *std::prev(after);
  const std::uint32_t offset = code_point - run.first;
  // For a run with first 0x100, stride 2 and length 3, 0x104 gives offset 4, step 2, inside the
  // run, so it is mapped; 0x105 gives an odd offset and stays.
  if (offset % run.stride != 0 || offset / run.stride >= run.length) return code_point;
  return static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run.delta);
}

Text to_lower(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // Example: 0xD801 0xDC00 gives 0x10000 + (1 << 10) + 0 = 0x10400.
      const char32_t code_point = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      append_code_point(out, to_lower(code_point));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.push_back(unit);
    } else {
      append_code_point(out, to_lower(char32_t{unit}));
    }
  }
  return out;
}

}  // namespace launcher
