#pragma once

#include <optional>
#include <vector>

#include "error.h"
#include "launch_command.h"
#include "platform.h"
#include "text.h"

namespace launcher {

// Creates the engine process of `command` without waiting: standard streams on the
// null device, a copy of the environment, the launcher's working directory. Closes
// everything it opened except the process handle, which it stores in `command`.
std::optional<Error> start_program(Platform& platform, LaunchCommand& command);

// The pieces, exposed for tests.

// One argument as written on a command line, quoted so that it parses back unchanged.
Text quote_argument(TextView argument);

// The arguments, each quoted, joined by single blanks.
Text build_command_line(const std::vector<Text>& arguments);

// The entries of an environment block, up to the empty entry that ends it.
std::vector<Text> split_environment_block(const char16_t* block);

// Each entry followed by a zero unit, then one more zero unit.
Text build_environment_block(const std::vector<Text>& entries);

// The launcher's environment, read once more when the first read fails; empty
// when both fail.
std::vector<Text> read_environment(Platform& platform);

}  // namespace launcher
