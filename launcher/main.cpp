#include "entry.h"
#include "windows_platform.h"

// The launcher's entry: its whole run ends in ExitProcess, so this never returns.
int main() {
  launcher::run(launcher::windows_platform());
  return 0;
}
