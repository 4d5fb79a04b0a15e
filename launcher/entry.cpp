#include "entry.h"

#include "launch_command.h"
#include "program_lookup.h"
#include "program_start.h"

namespace launcher {

void mark_standard_handles_uninheritable(Platform& platform) {
  for (const std::uint32_t which : {win::std_input_handle, win::std_output_handle, win::std_error_handle}) {
    // A missing or invalid handle is passed on as it is; the result does not matter.
    platform.set_handle_information(platform.get_std_handle(which), win::handle_flag_inherit, 0);
  }
}

void run(Platform& platform) {
  mark_standard_handles_uninheritable(platform);
  {
    LookupOutcome found = look_up_program(platform, engine_program);
    LaunchCommand command;
    command.program_name = engine_program;
    command.path = found.error ? Text{engine_program} : std::move(found.found_path);
    command.lookup_error = std::move(found.error);
    command.arguments = {engine_program, application_file};
    // Nothing is shown or retried: the outcome of the start does not change the exit status.
    static_cast<void>(start_program(platform, command));
  }
  platform.exit_process(0);
}

}  // namespace launcher
