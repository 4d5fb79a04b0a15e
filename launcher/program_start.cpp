/*
 * Starts the engine with all three standard streams on the null device. It opens three handles to
 * the device, makes inheritable duplicates of them for the start-up record, quotes the arguments
 * into one command line and packs the environment into a terminated block, then creates the
 * process with inheritance on. Each path closes every handle it opened; on success only the
 * process handle is kept, stored in the command.
 */
#include "program_start.h"

#include <initializer_list>

namespace launcher {
namespace {

constexpr char16_t null_device[] = u"NUL";
constexpr int stream_count = 3;  // input, output, error

Error system_error(Error::Kind kind, Text subject, std::uint32_t code) {
  // A zero code, as when the failing call set none, becomes invalid parameter, so an error never
  // carries 0.
  return Error{kind, std::move(subject), code != 0 ? code : win::error_invalid_parameter};
}

// Closes in the order given; a failing close does not stop the others.
void close_all(Platform& platform, std::initializer_list<Handle> handles) {
  for (const Handle handle : handles) platform.close_handle(handle);
}

}  // namespace

Text quote_argument(TextView argument) {
  // An empty argument must still show as a pair of quotes, or it would vanish from the line.
  if (argument.empty()) return u"\"\"";
  const bool enclose = argument.find_first_of(u" \t") != TextView::npos;
  if (!enclose && argument.find(u'"') == TextView::npos) return Text{argument};

  Text out;
  if (enclose) out.push_back(u'"');
  std::size_t backslashes = 0;
  // Example: a\"b, with no blank, is not enclosed; the backslash before the quote becomes three,
  // giving a\\\"b, which reads back as a\"b.
  for (const char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
    } else {
      // Backslashes count as escapes only before a double quote: double them there.
      if (unit == u'"') out.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    out.push_back(unit);
  }
  if (enclose) {
    out.append(backslashes, u'\\');  // so the closing quote is not escaped
    out.push_back(u'"');
  }
  return out;
}

Text build_command_line(const std::vector<Text>& arguments) {
  Text line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) line.push_back(u' ');
    line += quote_argument(arguments[i]);
  }
  return line;
}

std::vector<Text> split_environment_block(const char16_t* block) {
  std::vector<Text> entries;
  // Each step skips the entry and its terminator; the empty entry ends the walk.
  for (const char16_t* entry = block; *entry != u'\0';) {
    const Text& copied = entries.emplace_back(entry);
    entry += copied.size() + 1;
  }
  return entries;
}

Text build_environment_block(const std::vector<Text>& entries) {
  Text block;
  for (const Text& entry : entries) {
    block += entry;
    block.push_back(u'\0');
  }
  if (entries.empty()) block.push_back(u'\0');  // an empty block is two zero units
  block.push_back(u'\0');
  return block;
}

std::vector<Text> read_environment(Platform& platform) {
  // A null block is asked for once more; after two failures the engine gets an empty environment.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const char16_t* block = platform.get_environment_strings()) {
      std::vector<Text> entries = split_environment_block(block);
      platform.free_environment_strings(block);
      return entries;
    }
  }
  return {};
}

std::optional<Error> start_program(Platform& platform, LaunchCommand& command) {
  // A failed lookup is passed back unchanged, before any device is opened.
  if (command.lookup_error) return command.lookup_error;
  // A command that already holds a process is not started twice.
  if (command.process) return Error{Error::Kind::already_started, command.path};

  // The engine's own handles on the null device: not inheritable themselves.
  static constexpr std::uint32_t access[stream_count] = {win::generic_read, win::generic_write,
                                                         win::generic_write};
  Handle null_handles[stream_count];
  for (int i = 0; i < stream_count; ++i) {
    null_handles[i] = platform.create_file(null_device, access[i], win::file_share_read_write,
                                           win::open_existing, win::file_attribute_normal);
    // Closes only the handles opened before this one failed.
    if (null_handles[i] == invalid_handle) {
      const std::uint32_t code = platform.get_last_error();
      for (int j = 0; j < i; ++j) platform.close_handle(null_handles[j]);
      return system_error(Error::Kind::open, null_device, code);
    }
  }
  auto close_null_handles = [&] { close_all(platform, {null_handles[0], null_handles[1], null_handles[2]}); };

  // An empty argument list stands for the path alone.
  const std::vector<Text> arguments =
      command.arguments.empty() ? std::vector<Text>{command.path} : command.arguments;
  const std::vector<Text> environment =
      command.environment ? *command.environment : read_environment(platform);
  // Checked after the null handles are open, so this path must close them.
  if (command.path.empty()) {
    close_null_handles();
    return system_error(Error::Kind::creation, command.path, win::error_not_supported);
  }
  Text command_line = build_command_line(arguments);
  // A zero unit would cut the text short at the system call, so the start is refused instead.
  if (contains_zero_unit(command.path) || contains_zero_unit(command_line)) {
    close_null_handles();
    return system_error(Error::Kind::creation, command.path, win::error_invalid_parameter);
  }

  // Only these duplicates are inheritable, so they are all the engine receives.
  const Handle self = platform.get_current_process();
  Handle duplicates[stream_count] = {};
  for (int i = 0; i < stream_count; ++i) {
    if (!platform.duplicate_handle(self, null_handles[i], self, duplicates[i], 0, true,
                                   win::duplicate_same_access)) {
      const std::uint32_t code = platform.get_last_error();
      // Closes only the duplicates made so far, newest first; duplicates[i] itself was never made.
      for (int j = i; j-- > 0;) platform.close_handle(duplicates[j]);
      close_null_handles();
      return system_error(Error::Kind::creation, command.path, code);
    }
  }

  // With this flag the engine's streams are these three duplicates, not whatever it would
  // otherwise receive.
  const StartupRecord startup{win::startf_usestdhandles, duplicates[0], duplicates[1], duplicates[2]};
  const Text environment_block = build_environment_block(environment);
  const char16_t* working_directory =
      command.working_directory.empty() ? nullptr : command.working_directory.c_str();
  ProcessRecord created;
  const bool ok = platform.create_process(command.path.c_str(), command_line.data(), true,
                                          win::create_unicode_environment, environment_block.data(),
                                          working_directory, startup, created);
  const std::uint32_t code = ok ? 0 : platform.get_last_error();
  // The thread handle is not needed; the process handle moves into the command below.
  if (ok) platform.close_handle(created.thread);
  // The duplicates existed only for the engine to inherit, so the launcher's copies are closed
  // whether or not creation succeeded.
  close_all(platform, {duplicates[2], duplicates[1], duplicates[0]});
  if (!ok) {
    close_null_handles();
    return system_error(Error::Kind::creation, command.path, code);
  }
  // The command now owns the process handle; nothing here closes it.
  command.process = StartedProcess{created.process_id, created.process};
  close_null_handles();
  return std::nullopt;
}

}  // namespace launcher
