#pragma once

#include "platform.h"

namespace launcher {

// The real operating system. Available in Windows builds only.
Platform& windows_platform();

}  // namespace launcher
