#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform.h"
#include "text.h"

namespace launcher::testing {

// Readable ASCII for test messages; other units as \uXXXX.
std::string narrow(TextView text);

// A recording stand-in for the operating system. Every call is appended to `calls`
// as one line, e.g. "CreateFileW NUL 0x80000000 3 3 0x80 -> h1"; handles are
// numbered as they are made, and `open_handles` tells which are still open.
class FakePlatform final : public Platform {
 public:
  // --- what the fake serves
  std::map<Text, std::optional<Text>> variables;  // nullopt: set to nothing (a failed read)
  std::map<Text, std::uint32_t> files;            // path -> attributes
  std::map<Text, std::uint32_t> unreadable;       // path -> error code of its query
  std::vector<Text> environment{u"A=1"};
  int environment_read_failures = 0;  // reads that return null first
  int fail_create_file_call = 0;      // 1-based; 0: none fails
  int fail_duplicate_call = 0;
  bool fail_create_process = false;
  std::uint32_t failure_code = 1234;  // last error of the injected failures
  Handle std_handles[3] = {Handle{0x5001}, Handle{0x5002}, Handle{0x5003}};

  // --- what the fake saw
  std::vector<std::string> calls;
  std::set<Handle> open_handles;
  std::vector<Text> queries;  // attribute queries, in order
  struct Creation {
    Text application_name, command_line, environment_block;
    bool inherit_handles = false, current_directory_null = true;
    std::uint32_t creation_flags = 0;
    StartupRecord startup;
  };
  std::optional<Creation> created;
  std::optional<std::uint32_t> exit_code;

  // The calls whose line starts with `name`.
  std::vector<std::string> calls_named(const std::string& name) const;
  bool is_inheritable(Handle handle) const { return inheritable_.count(handle) != 0; }

  Handle get_std_handle(std::uint32_t which) override;
  bool set_handle_information(Handle handle, std::uint32_t mask, std::uint32_t flags) override;
  void exit_process(std::uint32_t exit_code) override;
  std::uint32_t get_environment_variable(const char16_t* name, char16_t* buffer, std::uint32_t size) override;
  bool get_file_attributes(const char16_t* path, std::uint32_t& attributes) override;
  Handle create_file(const char16_t* name, std::uint32_t access, std::uint32_t share_mode,
                     std::uint32_t creation_disposition, std::uint32_t attributes) override;
  const char16_t* get_environment_strings() override;
  bool free_environment_strings(const char16_t* block) override;
  Handle get_current_process() override;
  bool duplicate_handle(Handle source_process, Handle source, Handle target_process, Handle& target,
                        std::uint32_t desired_access, bool inherit, std::uint32_t options) override;
  bool create_process(const char16_t* application_name, char16_t* command_line, bool inherit_handles,
                      std::uint32_t creation_flags, const char16_t* environment,
                      const char16_t* current_directory, const StartupRecord& startup,
                      ProcessRecord& process) override;
  bool close_handle(Handle handle) override;
  std::uint32_t get_last_error() override { return last_error_; }

 private:
  Handle make_handle(bool inheritable);
  void record(const std::string& line) { calls.push_back(line); }

  std::uintptr_t next_handle_ = 1;
  std::set<Handle> inheritable_;
  std::uint32_t last_error_ = 0;
  int create_file_calls_ = 0;
  int duplicate_calls_ = 0;
  std::vector<Text> environment_blocks_;  // handed out, not yet freed
};

std::string handle_name(Handle handle);

}  // namespace launcher::testing
