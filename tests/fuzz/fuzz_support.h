#pragma once

// What every fuzz target needs: the input as UTF-16 units, splitting into fields,
// and a failed property reported in a readable form before the run is stopped.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text.h"

namespace fuzz {

using launcher::Text;
using launcher::TextView;
using Texts = std::vector<Text>;

// Little-endian byte pairs, each one UTF-16 unit; lone surrogates and zero units are
// kept as they are. An odd last byte is dropped.
inline Text units_of(const std::uint8_t* data, std::size_t size) {
  Text units;
  units.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return units;
}

// Pieces between separators: n separators always give n + 1 pieces, empty ones kept.
inline Texts split_at(TextView text, char16_t separator) {
  Texts pieces(1);
  for (const char16_t unit : text) {
    if (unit == separator) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(unit);
    }
  }
  return pieces;
}

// Printable ASCII as it is, everything else (and the backslash) as \uXXXX, in quotes.
inline std::string shown(TextView text) {
  std::string out = "\"";
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\' && unit != u'"') {
      out.push_back(static_cast<char>(unit));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

inline std::string shown(const Texts& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + shown(texts[i]);
  return out + "] (" + std::to_string(texts.size()) + ")";
}

// A broken property ends the run like a crash, so libFuzzer keeps the input.
[[noreturn]] inline void property_failed(const char* property, const std::string& detail) {
  std::fprintf(stderr, "\n==== property failed: %s\n%s\n", property, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_EXPECT(condition, detail)                               \
  do {                                                               \
    if (!(condition)) ::fuzz::property_failed(#condition, (detail)); \
  } while (0)
