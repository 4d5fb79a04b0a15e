#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "error.h"
#include "platform.h"
#include "text.h"

namespace launcher {

// The engine process once it has been created.
struct StartedProcess {
  std::uint32_t id = 0;
  Handle handle = null_handle;
};

// One launch, as `main` fills it and the program start carries it out. The
// standard streams have no fields: they are always bound to the null device.
struct LaunchCommand {
  Text program_name;
  Text path;  // the found path, or the program name when none
  std::optional<Error> lookup_error;
  std::vector<Text> arguments;                   // the program name first
  std::optional<std::vector<Text>> environment;  // unset: the launcher's own, read at start
  Text working_directory;                        // empty: the launcher's own
  std::optional<StartedProcess> process;         // set by a successful start
};

}  // namespace launcher
