#pragma once

#include <cstdint>

namespace launcher {

// An operating-system handle, opaque to the logic.
enum class Handle : std::uintptr_t {};

inline constexpr Handle null_handle{0};
inline constexpr Handle invalid_handle{~std::uintptr_t{0}};

// The Windows values the logic passes or tests for. Spelled out here so that the
// logic builds without the Windows headers.
namespace win {
inline constexpr std::uint32_t std_input_handle = static_cast<std::uint32_t>(-10);
inline constexpr std::uint32_t std_output_handle = static_cast<std::uint32_t>(-11);
inline constexpr std::uint32_t std_error_handle = static_cast<std::uint32_t>(-12);
inline constexpr std::uint32_t handle_flag_inherit = 0x1;

inline constexpr std::uint32_t file_attribute_directory = 0x10;
inline constexpr std::uint32_t file_attribute_normal = 0x80;
inline constexpr std::uint32_t generic_read = 0x80000000;
inline constexpr std::uint32_t generic_write = 0x40000000;
inline constexpr std::uint32_t file_share_read_write = 0x3;
inline constexpr std::uint32_t open_existing = 3;
inline constexpr std::uint32_t duplicate_same_access = 0x2;
inline constexpr std::uint32_t startf_usestdhandles = 0x100;
inline constexpr std::uint32_t create_unicode_environment = 0x400;

inline constexpr std::uint32_t error_file_not_found = 2;
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_not_supported = 50;
inline constexpr std::uint32_t error_invalid_parameter = 87;
}  // namespace win

// What the logic hands to process creation as the engine's start-up record;
// every field not listed here is zero.
struct StartupRecord {
  std::uint32_t flags = 0;
  Handle standard_input = null_handle;
  Handle standard_output = null_handle;
  Handle standard_error = null_handle;
};

// What process creation fills in.
struct ProcessRecord {
  Handle process = null_handle;
  Handle thread = null_handle;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
};

// The operating-system calls the launcher makes, one member per call, with the
// meaning and results of the Windows call of the same name. Arguments the launcher
// always passes as null (security attributes, templates, the information level)
// are fixed by the implementation. Text arguments are zero-terminated UTF-16.
class Platform {
 public:
  virtual Handle get_std_handle(std::uint32_t which) = 0;
  virtual bool set_handle_information(Handle handle, std::uint32_t mask, std::uint32_t flags) = 0;
  virtual void exit_process(std::uint32_t exit_code) = 0;

  // Returns the length without the terminator when it fits in `size` units,
  // else the size needed with the terminator; 0 when the variable is not set.
  virtual std::uint32_t get_environment_variable(const char16_t* name, char16_t* buffer,
                                                 std::uint32_t size) = 0;
  virtual bool get_file_attributes(const char16_t* path, std::uint32_t& attributes) = 0;

  virtual Handle create_file(const char16_t* name, std::uint32_t access, std::uint32_t share_mode,
                             std::uint32_t creation_disposition, std::uint32_t attributes) = 0;
  virtual const char16_t* get_environment_strings() = 0;
  virtual bool free_environment_strings(const char16_t* block) = 0;
  virtual Handle get_current_process() = 0;
  virtual bool duplicate_handle(Handle source_process, Handle source, Handle target_process, Handle& target,
                                std::uint32_t desired_access, bool inherit, std::uint32_t options) = 0;
  virtual bool create_process(const char16_t* application_name, char16_t* command_line, bool inherit_handles,
                              std::uint32_t creation_flags, const char16_t* environment,
                              const char16_t* current_directory, const StartupRecord& startup,
                              ProcessRecord& process) = 0;
  virtual bool close_handle(Handle handle) = 0;
  virtual std::uint32_t get_last_error() = 0;

 protected:
  ~Platform() = default;
};

}  // namespace launcher
