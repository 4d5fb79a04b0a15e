#pragma once

#include <optional>
#include <vector>

#include "error.h"
#include "platform.h"
#include "text.h"

namespace launcher {

// The outcome of a lookup: the found path, or the error when nothing was found.
struct LookupOutcome {
  Text found_path;
  std::optional<Error> error;
};

// Finds the file that running `program_name` starts: tried where it points when it
// holds ":", "\" or "/", else in the working directory and then along PATH, each
// place unchanged (when it has an extension) and with each PATHEXT extension.
LookupOutcome look_up_program(Platform& platform, const Text& program_name);

// The pieces, exposed for tests.

// The extensions to try, from the text of PATHEXT (empty selects the default).
std::vector<Text> extension_list(TextView pathext);

// The directories of a PATH text, in order, quotes removed, empty entries kept.
std::vector<Text> split_path_list(TextView path);

// Whether the name holds ":", "\" or "/".
bool has_separator(TextView name);

// Whether the last path component holds a ".".
bool has_extension(TextView path);

// The value of an environment variable; empty when it is not set or cannot be read.
Text read_environment_variable(Platform& platform, const char16_t* name);

}  // namespace launcher
