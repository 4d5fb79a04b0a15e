#pragma once

#include <string>
#include <string_view>

namespace launcher {

// All text is UTF-16 code units, as Windows hands it over: no conversion, no locale.
using Text = std::u16string;
using TextView = std::u16string_view;

inline bool contains_zero_unit(TextView text) { return text.find(u'\0') != TextView::npos; }

}  // namespace launcher
