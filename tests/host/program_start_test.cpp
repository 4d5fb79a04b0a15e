/*
 * Tests start_program and its helpers: argument quoting, command-line joining, building and
 * splitting environment blocks, reading the environment with one retry, and the full start against
 * FakePlatform. A start opens NUL once with access 0x80000000 and twice with 0x40000000. It reads
 * the environment unless the command already carries one, then duplicates the three NUL handles as
 * inheritable. It creates the process from the found path and the joined arguments, then closes
 * the thread handle, the duplicates in reverse order and the NUL handles in opening order. Only
 * the process handle stays open.
 */
#include "program_start.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace launcher {
namespace {

using testing::FakePlatform;
using testing::narrow;
using Lines = std::vector<std::string>;

// Builds the command as a successful lookup would leave it. Only the path varies between tests.
LaunchCommand found_engine(Text path = u".\\engine.exe") {
  LaunchCommand command;
  command.program_name = u"engine.exe";
  command.path = std::move(path);
  command.arguments = {u"engine.exe", u"app.nw"};
  return command;
}

// The calls of a start, without the reads of the environment.
Lines handle_calls(const FakePlatform& platform) {
  Lines lines;
  for (const std::string& line : platform.calls) {
    if (line.rfind("CreateFileW", 0) == 0 || line.rfind("DuplicateHandle", 0) == 0 ||
        line.rfind("CreateProcessW", 0) == 0 || line.rfind("CloseHandle", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// An argument is enclosed in quotes only when it is empty or contains a blank or a tab. Each quote
// gets a backslash, and the backslashes just before a quote are doubled. A trailing backslash run
// is doubled only when a closing quote follows. For example, "a\\\\\"b" has two backslashes then a
// quote, which become four plus one, then the quote.
TEST(QuoteArgument, Rules) {
  // clang-format off
  struct Case {
    Text in, out;
  } cases[] = {
      {u"", u"\"\""},
      {u"app.nw", u"app.nw"},
      {u"C:\\dir\\", u"C:\\dir\\"},                       // backslashes alone: unchanged
      {u"a\tb", u"\"a\tb\""},                             // a tab encloses
      {u"a\nb", u"a\nb"},                                 // a line feed does not
      {u"a b\\", u"\"a b\\\\\""},                         // trailing backslash doubled before the quote
      {u"a\\\\\"b", u"a\\\\\\\\\\\"b"},                   // two backslashes + quote: five, then the quote
      {u"\"", u"\\\""},
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"a\\b c", u"\"a\\b c\""},                         // inner backslashes unchanged
      {u"x\\\\", u"x\\\\"},                               // not enclosed: trailing run unchanged
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(narrow(quote_argument(c.in)), narrow(c.out)) << narrow(c.in);
}

// Each argument is quoted by the same rules, so an empty argument becomes "\"\"" and still takes
// its own slot.
TEST(CommandLine, ArgumentsJoinedBySingleBlanks) {
  EXPECT_EQ(build_command_line({u"engine.exe", u"app.nw"}), u"engine.exe app.nw");
  EXPECT_EQ(build_command_line({u"a b", u"", u"c"}), u"\"a b\" \"\" c");
  EXPECT_EQ(build_command_line({u""}), u"\"\"");
}

// No sorting and no merging: duplicates and the "=C:" entry keep their place. Splitting stops at
// the first empty entry, so the text after the double zero is ignored while "Z=" is kept.
TEST(EnvironmentBlock, EntriesEachEndInZeroAndTheBlockInOneMore) {
  using namespace std::string_literals;
  EXPECT_EQ(build_environment_block({u"A=1"}), u"A=1\0\0"s);
  EXPECT_EQ(build_environment_block({}), u"\0\0"s);
  EXPECT_EQ(build_environment_block({u"=C:=C:\\x", u"B=2", u"A=1", u"B=2"}),
            u"=C:=C:\\x\0B=2\0A=1\0B=2\0\0"s);
  const Text block = u"=C:=C:\\x\0Z=\0A=1\0\0ignored\0\0"s;
  EXPECT_EQ(split_environment_block(block.c_str()), (std::vector<Text>{u"=C:=C:\\x", u"Z=", u"A=1"}));
}

// Two failed reads end in an empty environment. In that case FreeEnvironmentStringsW is never
// called, since no block was handed out.
TEST(ReadEnvironment, RetriesOnceThenFallsBackToEmpty) {
  // clang-format off
  struct Case {
    int failures;
    std::vector<Text> entries;
    Lines calls;
  } cases[] = {
      {0, {u"A=1"}, {"GetEnvironmentStringsW", "FreeEnvironmentStringsW"}},
      {1, {u"A=1"}, {"GetEnvironmentStringsW -> null", "GetEnvironmentStringsW", "FreeEnvironmentStringsW"}},
      {2, {}, {"GetEnvironmentStringsW -> null", "GetEnvironmentStringsW -> null"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.environment_read_failures = c.failures;
    EXPECT_EQ(read_environment(platform), c.entries);
    EXPECT_EQ(platform.calls, c.calls);
  }
}

// Numbering: h1 to h3 are the NUL opens, h4 to h6 their inheritable duplicates, h7 the process and
// h8 the thread. The child gets the duplicates as standard handles, with handle inheritance on and
// no current directory.
TEST(ProgramStart, SuccessfulStartMakesTheCallsInOrderAndKeepsOnlyTheProcessHandle) {
  FakePlatform platform;
  platform.environment = {u"=C:=C:\\app", u"PATH=C:\\x", u"A=1"};
  LaunchCommand command = found_engine();

  EXPECT_FALSE(start_program(platform, command));

  EXPECT_EQ(platform.calls, (Lines{
                                "CreateFileW NUL 0x80000000 3 3 0x80 -> h1",
                                "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
                                "CreateFileW NUL 0x40000000 3 3 0x80 -> h3",
                                "GetEnvironmentStringsW",
                                "FreeEnvironmentStringsW",
                                "GetCurrentProcess",
                                "DuplicateHandle self h1 0 inherit 2 -> h4",
                                "DuplicateHandle self h2 0 inherit 2 -> h5",
                                "DuplicateHandle self h3 0 inherit 2 -> h6",
                                "CreateProcessW .\\engine.exe | engine.exe app.nw | 0x400",
                                "CloseHandle h8",  // the thread
                                "CloseHandle h6",
                                "CloseHandle h5",
                                "CloseHandle h4",
                                "CloseHandle h1",
                                "CloseHandle h2",
                                "CloseHandle h3",
                            }));
  ASSERT_TRUE(platform.created);
  const auto& created = *platform.created;
  using namespace std::string_literals;
  EXPECT_EQ(created.environment_block, u"=C:=C:\\app\0PATH=C:\\x\0A=1\0\0"s);
  EXPECT_TRUE(created.inherit_handles);
  EXPECT_TRUE(created.current_directory_null);
  EXPECT_EQ(created.startup.flags, 0x100u);
  EXPECT_EQ(created.startup.standard_input, Handle{4});
  EXPECT_EQ(created.startup.standard_output, Handle{5});
  EXPECT_EQ(created.startup.standard_error, Handle{6});

  ASSERT_TRUE(command.process);
  EXPECT_EQ(command.process->id, 4242u);
  // Only the process handle stored in the command is left open.
  EXPECT_EQ(platform.open_handles, (std::set<Handle>{command.process->handle}));
}

// The application name is the path exactly as found, including one with a blank or two leading
// backslashes. The command line comes only from the arguments.
TEST(ProgramStart, FoundPathReachesCreationUnchangedAndNeverTheCommandLine) {
  for (const Text& path :
       {Text{u".\\engine.exe"}, Text{u"C:\\Program Files\\e\\engine.exe"}, Text{u"\\\\engine.exe"}}) {
    FakePlatform platform;
    LaunchCommand command = found_engine(path);
    EXPECT_FALSE(start_program(platform, command));
    EXPECT_EQ(platform.created->application_name, path);
    EXPECT_EQ(platform.created->command_line, u"engine.exe app.nw");
  }
}

// An environment that is set, even if empty, skips reading and gives a block of two zeros. With no
// arguments, the quoted path alone becomes the command line.
TEST(ProgramStart, SetEnvironmentIsUsedWithoutReadingAndEmptyArgumentsMeanThePath) {
  using namespace std::string_literals;
  FakePlatform platform;
  LaunchCommand command = found_engine(u"C:\\a b\\e.exe");
  command.arguments.clear();
  command.environment = std::vector<Text>{};
  EXPECT_FALSE(start_program(platform, command));
  EXPECT_TRUE(platform.calls_named("GetEnvironmentStringsW").empty());
  EXPECT_EQ(platform.created->environment_block, u"\0\0"s);
  EXPECT_EQ(platform.created->command_line, u"\"C:\\a b\\e.exe\"");
}

// Each case injects one failure and checks which handles were opened and closed, in order, and
// that none stay open. An open error names NUL, and a creation error names the path.
TEST(ProgramStart, FailuresCloseWhatWasOpenedInOrderAndLeaveNothing) {
  // clang-format off
  struct Case {
    const char* what;
    void (*arrange)(FakePlatform&, LaunchCommand&);
    Error::Kind kind;
    std::uint32_t code;
    Lines handle_calls;  // opens, duplications, creation and closes, in order
  } cases[] = {
      {"lookup error", [](FakePlatform&, LaunchCommand& c) {
         // A lookup error is already set, so start_program stops before any call and returns code
         // 2 unchanged.
         c.lookup_error = Error{Error::Kind::lookup, u"engine.exe", 2, LookupCause::not_found_in_path};
       }, Error::Kind::lookup, 2, {}},
      {"open for input", [](FakePlatform& p, LaunchCommand&) { p.fail_create_file_call = 1; },
       Error::Kind::open, 1234, {"CreateFileW NUL 0x80000000 3 3 0x80 -> INVALID"}},
      {"open for output", [](FakePlatform& p, LaunchCommand&) { p.fail_create_file_call = 2; },
       Error::Kind::open, 1234,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> INVALID",
        "CloseHandle h1"}},
      {"open for error, code 0 reported as invalid argument",
       [](FakePlatform& p, LaunchCommand&) { p.fail_create_file_call = 3; p.failure_code = 0; },
       Error::Kind::open, 87,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> INVALID", "CloseHandle h1", "CloseHandle h2"}},
      {"empty path", [](FakePlatform&, LaunchCommand& c) { c.path.clear(); }, Error::Kind::creation, 50,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> h3", "CloseHandle h1", "CloseHandle h2", "CloseHandle h3"}},
      {"zero unit in the path", [](FakePlatform&, LaunchCommand& c) { c.path.push_back(u'\0'); },
       Error::Kind::creation, 87,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> h3", "CloseHandle h1", "CloseHandle h2", "CloseHandle h3"}},
      {"zero unit in an argument", [](FakePlatform&, LaunchCommand& c) { c.arguments[1] += u'\0'; },
       Error::Kind::creation, 87,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> h3", "CloseHandle h1", "CloseHandle h2", "CloseHandle h3"}},
      {"first duplication", [](FakePlatform& p, LaunchCommand&) { p.fail_duplicate_call = 1; },
       Error::Kind::creation, 1234,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> h3", "DuplicateHandle self h1 0 inherit 2 -> fail",
        "CloseHandle h1", "CloseHandle h2", "CloseHandle h3"}},
      {"third duplication", [](FakePlatform& p, LaunchCommand&) { p.fail_duplicate_call = 3; },
       Error::Kind::creation, 1234,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> h3", "DuplicateHandle self h1 0 inherit 2 -> h4",
        "DuplicateHandle self h2 0 inherit 2 -> h5", "DuplicateHandle self h3 0 inherit 2 -> fail",
        "CloseHandle h5", "CloseHandle h4", "CloseHandle h1", "CloseHandle h2", "CloseHandle h3"}},
      {"creation", [](FakePlatform& p, LaunchCommand&) { p.fail_create_process = true; },
       Error::Kind::creation, 1234,
       {"CreateFileW NUL 0x80000000 3 3 0x80 -> h1", "CreateFileW NUL 0x40000000 3 3 0x80 -> h2",
        "CreateFileW NUL 0x40000000 3 3 0x80 -> h3", "DuplicateHandle self h1 0 inherit 2 -> h4",
        "DuplicateHandle self h2 0 inherit 2 -> h5", "DuplicateHandle self h3 0 inherit 2 -> h6",
        "CreateProcessW .\\engine.exe | engine.exe app.nw | 0x400 -> fail", "CloseHandle h6",
        "CloseHandle h5", "CloseHandle h4", "CloseHandle h1", "CloseHandle h2", "CloseHandle h3"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    LaunchCommand command = found_engine();
    c.arrange(platform, command);

    const std::optional<Error> error = start_program(platform, command);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, c.kind);
    EXPECT_EQ(error->code, c.code);
    // Lookup errors are left out here because their subject is the program name.
    if (c.kind == Error::Kind::open) {
      EXPECT_EQ(error->subject, u"NUL");
    } else if (c.kind == Error::Kind::creation) {
      EXPECT_EQ(error->subject, command.path);
    }
    EXPECT_EQ(handle_calls(platform), c.handle_calls);
    // After a failed start the command holds no process.
    EXPECT_FALSE(command.process);
    EXPECT_TRUE(platform.open_handles.empty());
  }
}

// The returned error compares equal to the one stored, and FakePlatform records no call at all.
TEST(ProgramStart, LookupErrorIsReturnedUnchangedWithoutTouchingAnything) {
  FakePlatform platform;
  LaunchCommand command = found_engine(u"engine.exe");
  const Error lookup{Error::Kind::lookup, u"engine.exe", 2, LookupCause::not_found_in_path};
  command.lookup_error = lookup;
  EXPECT_EQ(start_program(platform, command), lookup);
  EXPECT_TRUE(platform.calls.empty());
}

// A command that already holds a process is refused with already_started before any platform call.
// The first child's handle stays the only open one.
TEST(ProgramStart, SecondStartOfTheSameCommandIsRefused) {
  FakePlatform platform;
  LaunchCommand command = found_engine();
  ASSERT_FALSE(start_program(platform, command));
  const std::size_t calls = platform.calls.size();
  const std::optional<Error> again = start_program(platform, command);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, Error::Kind::already_started);
  EXPECT_EQ(platform.calls.size(), calls);
  EXPECT_EQ(platform.open_handles.size(), 1u);
}

}  // namespace
}  // namespace launcher
