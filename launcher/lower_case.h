#pragma once

#include "text.h"

namespace launcher {

// The Unicode simple lower-case mapping of one code point; unchanged when it has none.
char32_t to_lower(char32_t code_point);

// Lower-cases UTF-16 text character by character. A surrogate pair is one character;
// a lone surrogate is copied unchanged.
Text to_lower(TextView text);

}  // namespace launcher
