#pragma once

#include <cstdint>

#include "text.h"

namespace launcher {

// Why a program lookup found nothing.
enum class LookupCause : std::uint8_t {
  not_found_in_path,  // a bare name: no candidate in the working directory or along PATH
  no_such_file,       // a name with a separator and at least one extension to try
  query_failed,       // a name with a separator, no extensions, its one candidate unreadable
  is_directory,       // a name with a separator, no extensions, its one candidate a directory
};

// A failure of the lookup or the start. Never shown; the launcher drops it.
struct Error {
  enum class Kind : std::uint8_t { lookup, open, creation, already_started };

  Kind kind;
  Text subject;                                        // the program name, "NUL", or the path being created
  std::uint32_t code = 0;                              // the system's error code
  LookupCause cause = LookupCause::not_found_in_path;  // lookup errors only

  friend bool operator==(const Error&, const Error&) = default;
};

// A short English description, for tests and debugging.
const char* describe(const Error& error);

}  // namespace launcher
