/*
 * Implements the Platform interface on the real Windows API. The only way to reach it is
 * windows_platform(), which hands out one shared object. Every member converts its arguments from
 * the launcher's neutral types (integer Handle values and char16_t text) into HANDLE and wchar_t
 * pointers, makes one Windows call, and converts the results back. Callers get the Windows success
 * value unchanged and read failure details afterwards through get_last_error, so no other Windows
 * call may come between the two.
 */
#include "windows_platform.h"

#include <windows.h>

namespace launcher {
namespace {

// The casts in wide() are sound only because both types are 16-bit UTF-16 units here; the build
// stops wherever they differ.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// A Handle carries the HANDLE's bits as an integer. Going through uintptr_t keeps the full pointer
// width both ways, so native(own(h)) gives back h.
HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)); }
Handle own(HANDLE handle) { return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle)); }
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

// Each member forwards to the Windows call of the same name and nothing more.
class WindowsPlatform final : public Platform {
 public:
  Handle get_std_handle(std::uint32_t which) override { return own(GetStdHandle(which)); }

  bool set_handle_information(Handle handle, std::uint32_t mask, std::uint32_t flags) override {
    return SetHandleInformation(native(handle), mask, flags);
  }

  void exit_process(std::uint32_t exit_code) override { ExitProcess(exit_code); }

  std::uint32_t get_environment_variable(const char16_t* name, char16_t* buffer,
                                         std::uint32_t size) override {
    return GetEnvironmentVariableW(wide(name), wide(buffer), size);
  }

  bool get_file_attributes(const char16_t* path, std::uint32_t& attributes) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // On failure attributes is left untouched, and the caller reads the reason from
    // get_last_error.
    if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) return false;
    attributes = data.dwFileAttributes;
    return true;
  }

  Handle create_file(const char16_t* name, std::uint32_t access, std::uint32_t share_mode,
                     std::uint32_t creation_disposition, std::uint32_t attributes) override {
    return own(
        CreateFileW(wide(name), access, share_mode, nullptr, creation_disposition, attributes, nullptr));
  }

  const char16_t* get_environment_strings() override {
    // Windows owns this block, and it must go back through free_environment_strings with the same
    // pointer.
    return reinterpret_cast<const char16_t*>(GetEnvironmentStringsW());
  }

  bool free_environment_strings(const char16_t* block) override {
    return FreeEnvironmentStringsW(const_cast<wchar_t*>(wide(block)));
  }

  Handle get_current_process() override { return own(GetCurrentProcess()); }

  bool duplicate_handle(Handle source_process, Handle source, Handle target_process, Handle& target,
                        std::uint32_t desired_access, bool inherit, std::uint32_t options) override {
    HANDLE duplicate = nullptr;
    const bool ok = DuplicateHandle(native(source_process), native(source), native(target_process),
                                    &duplicate, desired_access, inherit, options);
    // target is written even when the call fails; it then holds whatever duplicate ended up as,
    // and duplicate starts as null.
    target = own(duplicate);
    return ok;
  }

  bool create_process(const char16_t* application_name, char16_t* command_line, bool inherit_handles,
                      std::uint32_t creation_flags, const char16_t* environment,
                      const char16_t* current_directory, const StartupRecord& startup,
                      ProcessRecord& process) override {
    // Zeroing STARTUPINFOW and setting cb to its size is required; only the flags and the three
    // standard handles come from startup.
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = startup.flags;
    info.hStdInput = native(startup.standard_input);
    info.hStdOutput = native(startup.standard_output);
    info.hStdError = native(startup.standard_error);
    PROCESS_INFORMATION created{};
    const bool ok = CreateProcessW(wide(application_name), wide(command_line), nullptr, nullptr,
                                   inherit_handles, creation_flags, const_cast<wchar_t*>(wide(environment)),
                                   wide(current_directory), &info, &created);
    // created starts zeroed, so a failed call reports zero handles and ids wherever Windows wrote
    // nothing.
    process = {own(created.hProcess), own(created.hThread), created.dwProcessId, created.dwThreadId};
    return ok;
  }

  bool close_handle(Handle handle) override { return CloseHandle(native(handle)); }

  std::uint32_t get_last_error() override { return GetLastError(); }
};

}  // namespace

Platform& windows_platform() {
  // A function-local static is built on the first call with thread-safe initialisation, and every
  // caller gets the same object.
  static WindowsPlatform platform;
  return platform;
}

}  // namespace launcher
