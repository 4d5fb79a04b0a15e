/*
 * Tests run, the launcher's whole entry path, against FakePlatform. run marks the three standard
 * handles, looks up engine.exe, starts it with the command line "engine.exe app.nw", and ends with
 * "ExitProcess 0" both when the engine starts and when it is missing or cannot be created.
 */
#include "entry.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace launcher {
namespace {

using testing::FakePlatform;
using Lines = std::vector<std::string>;

// clang-format off
const Lines standard_handle_marking = {
    "GetStdHandle -10 -> std1", "SetHandleInformation std1 1 0",
    "GetStdHandle -11 -> std2", "SetHandleInformation std2 1 0",
    "GetStdHandle -12 -> std3", "SetHandleInformation std3 1 0",
};
// clang-format on

Lines first(const Lines& lines, std::size_t count) {
  // Clamps count to the list size, so a run that made fewer calls yields its whole list instead of
  // reading past the end.
  return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size())));
}

TEST(Entry, StartsTheEngineFoundInTheWorkingDirectoryAndExitsWithZero) {
  FakePlatform platform;
  // 0x20 is the attribute value the lookup tests call a plain file, so the lookup accepts it in
  // the working directory.
  platform.files[u".\\engine.exe"] = 0x20;
  run(platform);

  // The three GetStdHandle/SetHandleInformation pairs, for -10, -11 and -12, must come before any
  // other call.
  EXPECT_EQ(first(platform.calls, 6), standard_handle_marking);
  ASSERT_TRUE(platform.created);
  EXPECT_EQ(platform.created->application_name, u".\\engine.exe");
  EXPECT_EQ(platform.created->command_line, u"engine.exe app.nw");
  // The same creation flags that the start tests expect from start_program.
  EXPECT_EQ(platform.created->creation_flags, 0x400u);
  EXPECT_EQ(platform.calls.back(), "ExitProcess 0");
  EXPECT_EQ(platform.open_handles.size(), 1u);  // the engine's process handle, never closed
}

TEST(Entry, EndsWithZeroWhenTheEngineIsNowhereOrCannotBeCreated) {
  struct Case {
    const char* what;
    bool file, fail_creation;
  } cases[] = {{"not found", false, false}, {"creation refused", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.variables[u"PATH"] = u"C:\\x";
    // Only the "creation refused" case puts the engine on PATH, so lookup succeeds and creation is
    // reached.
    if (c.file) platform.files[u"C:\\x\\engine.exe"] = 0x20;
    platform.fail_create_process = c.fail_creation;
    run(platform);

    EXPECT_EQ(first(platform.calls, 6), standard_handle_marking);
    // The three CreateFileW opens happen only after a successful lookup. The empty open_handles
    // below shows they are all closed again when creation fails.
    EXPECT_EQ(platform.calls_named("CreateFileW").size(), c.file ? 3u : 0u);
    EXPECT_EQ(platform.calls_named("CreateProcessW").size(), c.file ? 1u : 0u);
    EXPECT_EQ(platform.calls.back(), "ExitProcess 0");
    EXPECT_EQ(platform.calls_named("ExitProcess").size(), 1u);
    EXPECT_TRUE(platform.open_handles.empty());
  }
}

// A null or invalid standard handle is still passed to SetHandleInformation, not skipped, and the
// launch still goes ahead.
TEST(Entry, MissingStandardHandlesAreMarkedAsTheyAreAndTheRunGoesOn) {
  FakePlatform platform;
  platform.std_handles[0] = null_handle;
  platform.std_handles[2] = invalid_handle;
  platform.files[u".\\engine.exe"] = 0x20;
  run(platform);
  // null_handle prints as h0 because handle_name shows values below 0x5000 as "h" plus the value.
  EXPECT_EQ(platform.calls[1], "SetHandleInformation h0 1 0");
  EXPECT_EQ(platform.calls[5], "SetHandleInformation INVALID 1 0");
  EXPECT_TRUE(platform.created);
  EXPECT_EQ(platform.exit_code, 0u);
}

}  // namespace
}  // namespace launcher
