// The least a launcher can do: one process creation with fixed values, nothing looked up,
// no handles of its own. Its time is what the launcher's is held against.
#include <windows.h>

int main() {
  wchar_t command_line[] = L"engine.exe app.nw";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created;
  CreateProcessW(L".\\engine.exe", command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                 &created);
  return 0;
}
