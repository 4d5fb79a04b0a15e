#pragma once

#include "platform.h"

namespace launcher {

// The engine and the application file it is started with.
inline constexpr char16_t engine_program[] = u"engine.exe";
inline constexpr char16_t application_file[] = u"app.nw";

// Clears the inheritance flag of the launcher's own standard handles, so that the
// engine, created with inheritance on, never receives them.
void mark_standard_handles_uninheritable(Platform& platform);

// The launcher's whole run: marks its standard handles, looks the engine up and
// starts it, drops the outcome and ends the process with status 0.
void run(Platform& platform);

}  // namespace launcher
