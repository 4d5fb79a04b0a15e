/*
 * Implements the recording fake operating system. Each simulated call appends one readable line to
 * calls through record. Handles come from make_handle as consecutive numbers and are tracked in
 * open_handles and inheritable_. Files, variables and environment blocks are served from the
 * public maps. Injected failures compare a per-call counter, starting at 1, with the 1-based
 * fail_* settings, and set last_error_ to failure_code for get_last_error.
 */
#include "fake_platform.h"

#include <cstdio>

#include "program_start.h"

namespace launcher::testing {

std::string narrow(TextView text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out;
}

// The invalid handle is checked first. Values from 0x5000 up, the default standard handles, print
// as "std" plus their offset, so 0x5001 becomes std1. All other values print as "h" plus the
// number.
std::string handle_name(Handle handle) {
  if (handle == invalid_handle) return "INVALID";
  const auto value = static_cast<std::uintptr_t>(handle);
  if (value >= 0x5000) return "std" + std::to_string(value - 0x5000);
  return "h" + std::to_string(value);
}

namespace {
// Uppercase hexadecimal without padding, e.g. 0x80000000 or 0x80.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}
}  // namespace

std::vector<std::string> FakePlatform::calls_named(const std::string& name) const {
  std::vector<std::string> found;
  for (const std::string& line : calls) {
    // Matches the name followed by a blank, or the whole line. For example,
    // "GetEnvironmentVariableW PATH" matches "GetEnvironmentVariableW PATH 0", but
    // "FreeEnvironmentStringsW" does not match "FreeEnvironmentStringsW: not a block handed out".
    if (line.compare(0, name.size() + 1, name + " ") == 0 || line == name) found.push_back(line);
  }
  return found;
}

Handle FakePlatform::make_handle(bool inheritable) {
  // Numbers start at 1 and are never reused, so the order of make_handle calls fixes the names h1,
  // h2, … that tests expect.
  const Handle handle{next_handle_++};
  open_handles.insert(handle);
  if (inheritable) inheritable_.insert(handle);
  return handle;
}

Handle FakePlatform::get_std_handle(std::uint32_t which) {
  // Maps -10, -11 and -12 to indexes 0, 1 and 2 through unsigned wraparound. Any other value falls
  // outside 0 to 2 and gets the invalid handle.
  const int index = static_cast<int>(static_cast<std::uint32_t>(-10) - which);
  const Handle handle = index >= 0 && index < 3 ? std_handles[index] : invalid_handle;
  record("GetStdHandle " + std::to_string(static_cast<std::int32_t>(which)) + " -> " + handle_name(handle));
  return handle;
}

bool FakePlatform::set_handle_information(Handle handle, std::uint32_t mask, std::uint32_t flags) {
  record("SetHandleInformation " + handle_name(handle) + " " + std::to_string(mask) + " " +
         std::to_string(flags));
  return true;
}

void FakePlatform::exit_process(std::uint32_t code) {
  record("ExitProcess " + std::to_string(code));
  exit_code = code;
}

std::uint32_t FakePlatform::get_environment_variable(const char16_t* name, char16_t* buffer,
                                                     std::uint32_t size) {
  record("GetEnvironmentVariableW " + narrow(name) + " " + std::to_string(size));
  const auto found = variables.find(name);
  if (found == variables.end() || !found->second) {
    last_error_ = 203;  // not found
    return 0;
  }
  const Text& value = *found->second;
  // Follows the GetEnvironmentVariableW size rule. With the value "abc", a size of 3 returns 4,
  // the units needed including the terminator. A size of 4 copies the value and returns 3.
  if (value.size() + 1 > size) return static_cast<std::uint32_t>(value.size() + 1);
  value.copy(buffer, value.size());
  buffer[value.size()] = u'\0';
  return static_cast<std::uint32_t>(value.size());
}

bool FakePlatform::get_file_attributes(const char16_t* path, std::uint32_t& attributes) {
  // The query is logged before any check, so failed and missing paths also appear in queries.
  queries.emplace_back(path);
  record("GetFileAttributesExW " + narrow(path));
  // unreadable is checked before files, so a path in both maps fails with its listed code.
  if (const auto bad = unreadable.find(path); bad != unreadable.end()) {
    last_error_ = bad->second;
    return false;
  }
  const auto found = files.find(path);
  if (found == files.end()) {
    last_error_ = 2;
    return false;
  }
  attributes = found->second;
  return true;
}

Handle FakePlatform::create_file(const char16_t* name, std::uint32_t access, std::uint32_t share_mode,
                                 std::uint32_t creation_disposition, std::uint32_t attributes) {
  // The counter starts at 0 and is incremented first, so a fail_create_file_call of 0 never
  // matches. A failing call makes no handle and uses up no handle number.
  const bool fail = ++create_file_calls_ == fail_create_file_call;
  const Handle handle = fail ? invalid_handle : make_handle(false);
  if (fail) last_error_ = failure_code;
  record("CreateFileW " + narrow(name) + " " + hex(access) + " " + std::to_string(share_mode) + " " +
         std::to_string(creation_disposition) + " " + hex(attributes) + " -> " + handle_name(handle));
  return handle;
}

const char16_t* FakePlatform::get_environment_strings() {
  if (environment_read_failures > 0) {
    --environment_read_failures;
    record("GetEnvironmentStringsW -> null");
    return nullptr;
  }
  record("GetEnvironmentStringsW");
  // Each read builds a fresh block from environment and keeps it until freed, so
  // free_environment_strings can match the pointer.
  environment_blocks_.push_back(build_environment_block(environment));
  return environment_blocks_.back().c_str();
}

bool FakePlatform::free_environment_strings(const char16_t* block) {
  record("FreeEnvironmentStringsW");
  for (auto it = environment_blocks_.begin(); it != environment_blocks_.end(); ++it) {
    // Blocks are matched by pointer identity, not by content. An unknown pointer adds an extra
    // line and returns false.
    if (it->c_str() == block) {
      environment_blocks_.erase(it);
      return true;
    }
  }
  record("FreeEnvironmentStringsW: not a block handed out");
  return false;
}

Handle FakePlatform::get_current_process() {
  record("GetCurrentProcess");
  // All bits set. duplicate_handle compares against this same value to log "self".
  return Handle{~std::uintptr_t{0}};  // the pseudo handle, as on Windows
}

bool FakePlatform::duplicate_handle(Handle source_process, Handle source, Handle target_process,
                                    Handle& target, std::uint32_t desired_access, bool inherit,
                                    std::uint32_t options) {
  // Duplication also fails when the source handle is not open, so duplicating a closed handle
  // shows up as a failure.
  const bool fail = ++duplicate_calls_ == fail_duplicate_call || open_handles.count(source) == 0;
  const std::string self =
      source_process == Handle{~std::uintptr_t{0}} && target_process == Handle{~std::uintptr_t{0}} ? "self"
                                                                                                   : "other";
  if (fail) {
    last_error_ = failure_code;
    // On failure the target is reset to null, so callers never see a stale handle.
    target = null_handle;
  } else {
    target = make_handle(inherit);
  }
  record("DuplicateHandle " + self + " " + handle_name(source) + " " + std::to_string(desired_access) + " " +
         (inherit ? "inherit" : "no-inherit") + " " + std::to_string(options) + " -> " +
         (fail ? "fail" : handle_name(target)));
  return !fail;
}

bool FakePlatform::create_process(const char16_t* application_name, char16_t* command_line,
                                  bool inherit_handles, std::uint32_t creation_flags,
                                  const char16_t* environment, const char16_t* current_directory,
                                  const StartupRecord& startup, ProcessRecord& process) {
  Creation creation;
  creation.application_name = application_name;
  creation.command_line = command_line;
  const char16_t* end = environment;
  while (end[0] != u'\0' || end[1] != u'\0') ++end;  // the block ends in two zero units
  creation.environment_block.assign(environment, end + 2);
  creation.inherit_handles = inherit_handles;
  creation.current_directory_null = current_directory == nullptr;
  creation.creation_flags = creation_flags;
  creation.startup = startup;
  // The attempt is stored before the injected failure is checked, so tests can inspect a refused
  // creation too.
  created = creation;
  record("CreateProcessW " + narrow(application_name) + " | " + narrow(command_line) + " | " +
         hex(creation_flags) + (fail_create_process ? " -> fail" : ""));
  if (fail_create_process) {
    last_error_ = failure_code;
    return false;
  }
  // The process handle is made before the thread handle, so after h1 to h6 in a full start they
  // are h7 and h8.
  process.process = make_handle(false);
  process.thread = make_handle(false);
  process.process_id = 4242;
  process.thread_id = 4343;
  return true;
}

bool FakePlatform::close_handle(Handle handle) {
  // Closing a handle that is not open returns false and is logged with " (not open)".
  const bool was_open = open_handles.erase(handle) != 0;
  inheritable_.erase(handle);
  record("CloseHandle " + handle_name(handle) + (was_open ? "" : " (not open)"));
  return was_open;
}

}  // namespace launcher::testing
