/*
 * Tests look_up_program and its helpers against FakePlatform. Each case sets PATH, PATHEXT, files
 * and unreadable paths, runs a lookup, then checks the exact sequence of attribute queries, the
 * found path, and the error's kind, cause, subject and code. Together they fix the search order:
 * the working directory first, then each PATH entry, and in each place the bare name (only if it
 * has an extension) followed by each extension. extension_list, split_path_list and
 * read_environment_variable are also tested on their own.
 */
#include "program_lookup.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace launcher {
namespace {

using testing::FakePlatform;
using testing::narrow;
using Texts = std::vector<Text>;

// The attribute value used for an ordinary file. 0x10 marks the directory cases below.
constexpr std::uint32_t plain_file = 0x20;

// unchanged_first is false for names without an extension, because such names are never tried
// bare.
std::vector<Text> with_extensions(const Text& base, bool unchanged_first = true) {
  Texts all;
  if (unchanged_first) all.push_back(base);
  for (const char16_t* extension : {u".com", u".exe", u".bat", u".cmd"}) all.push_back(base + extension);
  return all;
}

// The three PATH entries include an empty one, which yields "\\engine.exe". With the default
// extensions that gives 4 places × 5 candidates = 20 queries, all missing, and no file is ever
// opened.
TEST(ProgramLookup, WorkedExampleQueriesTwentyCandidatesInOrder) {
  FakePlatform platform;
  platform.variables[u"PATH"] = u"D:\\Tools;;E:\\Apps";

  const LookupOutcome outcome = look_up_program(platform, u"engine.exe");

  Texts expected;
  for (const char16_t* place :
       {u".\\engine.exe", u"D:\\Tools\\engine.exe", u"\\engine.exe", u"E:\\Apps\\engine.exe"}) {
    const Texts candidates = with_extensions(place);
    expected.insert(expected.end(), candidates.begin(), candidates.end());
  }
  EXPECT_EQ(platform.queries, expected);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->kind, Error::Kind::lookup);
  EXPECT_EQ(outcome.error->subject, u"engine.exe");
  EXPECT_EQ(outcome.error->cause, LookupCause::not_found_in_path);
  EXPECT_STREQ(describe(*outcome.error), "executable file not found in %PATH%");
  EXPECT_TRUE(platform.calls_named("CreateFileW").empty());
}

// A hit in the working directory ends the search before PATH is read.
TEST(ProgramLookup, HitInWorkingDirectoryNeedsOneQueryAndNoPath) {
  FakePlatform platform;
  platform.variables[u"PATH"] = u"D:\\Tools";
  platform.files[u".\\engine.exe"] = plain_file;
  platform.files[u"D:\\Tools\\engine.exe"] = plain_file;

  const LookupOutcome outcome = look_up_program(platform, u"engine.exe");

  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.found_path, u".\\engine.exe");
  EXPECT_EQ(platform.queries, Texts{u".\\engine.exe"});
  EXPECT_TRUE(platform.calls_named("GetEnvironmentVariableW PATH").empty());
}

// The last query equals the found path, which shows the search stops at the first hit. Entries are
// joined with a backslash without normalizing, unquoted, and never lower-cased; only extensions
// are lower-cased.
TEST(ProgramLookup, FoundPathIsTheFirstCandidateExactlyAsBuilt) {
  // clang-format off
  struct Case {
    const char* what;
    std::optional<Text> pathext, path;
    std::map<Text, std::uint32_t> files;
    Text found;
  } cases[] = {
      {"entry ending in a backslash keeps both", {}, u"C:\\bin\\", {{u"C:\\bin\\\\engine.exe", plain_file}},
       u"C:\\bin\\\\engine.exe"},
      {"relative entry stays relative", {}, u"sub;tools", {{u"tools\\engine.exe", plain_file}},
       u"tools\\engine.exe"},
      {"quoted entry with a semicolon", {}, u"\"C:\\a;b\";D:\\x", {{u"C:\\a;b\\engine.exe", plain_file}},
       u"C:\\a;b\\engine.exe"},
      {"empty entry names the drive root", {}, u"C:\\x;", {{u"\\engine.exe", plain_file}}, u"\\engine.exe"},
      {"extension appended, lower-cased", u".EXE", u"C:\\x", {{u"C:\\x\\engine.exe.exe", plain_file}},
       u"C:\\x\\engine.exe.exe"},
      {"directory named like the program is passed over", {}, u"C:\\x",
       {{u".\\engine.exe", 0x10}, {u".\\engine.exe.com", plain_file}}, u".\\engine.exe.com"},
      {"working directory wins over PATH", {}, u"C:\\x",
       {{u".\\engine.exe.bat", plain_file}, {u"C:\\x\\engine.exe", plain_file}}, u".\\engine.exe.bat"},
      {"case of the entry is kept", {}, u"C:\\MiXed", {{u"C:\\MiXed\\engine.exe", plain_file}},
       u"C:\\MiXed\\engine.exe"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    if (c.pathext) platform.variables[u"PATHEXT"] = *c.pathext;
    if (c.path) platform.variables[u"PATH"] = *c.path;
    platform.files = c.files;
    const LookupOutcome outcome = look_up_program(platform, u"engine.exe");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(narrow(outcome.found_path), narrow(c.found));
    EXPECT_EQ(platform.queries.back(), c.found);
  }
}

// The access-denied query in the working directory is skipped, and the search goes on to PATH.
TEST(ProgramLookup, UnreadableFileIsPassedOver) {
  FakePlatform platform;
  platform.variables[u"PATH"] = u"C:\\x";
  platform.unreadable[u".\\engine.exe"] = 5;  // access denied
  platform.files[u"C:\\x\\engine.exe"] = plain_file;
  EXPECT_EQ(look_up_program(platform, u"engine.exe").found_path, u"C:\\x\\engine.exe");
}

// Both a missing and an empty PATH give exactly the five working-directory queries and a
// not_found_in_path error.
TEST(ProgramLookup, EmptyOrMissingPathSearchesOnlyTheWorkingDirectory) {
  for (const std::optional<Text>& path : {std::optional<Text>{}, std::optional<Text>{u""}}) {
    FakePlatform platform;
    if (path) platform.variables[u"PATH"] = *path;
    const LookupOutcome outcome = look_up_program(platform, u"engine.exe");
    EXPECT_EQ(platform.queries, with_extensions(u".\\engine.exe"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->cause, LookupCause::not_found_in_path);
  }
}

// A name counts as having an extension if it contains any dot, even at its start or end. Only such
// names are tried bare first. When the extension list is empty, the bare name is tried even
// without a dot.
TEST(ProgramLookup, CandidatesOfOnePlaceFollowTheExtensionList) {
  // clang-format off
  struct Case {
    const char* what;
    Text name, pathext;
    Texts queries;
  } cases[] = {
      {"only separators: the name alone, with or without extension", u"engine", u";;",
       {u".\\engine"}},
      {"only separators, name with extension", u"engine.exe", u";", {u".\\engine.exe"}},
      {"no extension: never tried bare", u"engine", u".EXE", {u".\\engine.exe"}},
      {"duplicates are queried twice", u"engine", u"EXE;.Com;;.exe",
       {u".\\engine.exe", u".\\engine.com", u".\\engine.exe"}},
      {"dot at the very end counts as extension", u"engine.", u".X", {u".\\engine.", u".\\engine..x"}},
      {"dot at the very start counts as extension", u".engine", u".X", {u".\\.engine", u".\\.engine.x"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.variables[u"PATHEXT"] = c.pathext;
    look_up_program(platform, c.name);
    EXPECT_EQ(platform.queries, c.queries);
  }
}

// A name containing a backslash, slash or drive colon is searched only in that place. The
// C:\\never entry would show up if PATH were read. An empty pathext leaves PATHEXT unset, so the
// default list applies.
TEST(ProgramLookup, NameWithSeparatorIsTriedOnlyWhereItPoints) {
  // clang-format off
  struct Case {
    const char* what;
    Text name, pathext;
    std::map<Text, std::uint32_t> files;
    std::map<Text, std::uint32_t> unreadable;
    Texts queries;
    // The code is the last error of the failing candidate. 0 means a successful lookup.
    std::optional<LookupCause> cause;  // nullopt: found
    std::uint32_t code;
  } cases[] = {
      {"relative with backslash", u"bin\\engine.exe", u"", {}, {}, with_extensions(u"bin\\engine.exe"),
       LookupCause::no_such_file, 2},
      {"drive-relative", u"D:engine.exe", u".EXE", {{u"D:engine.exe.exe", plain_file}}, {},
       {u"D:engine.exe", u"D:engine.exe.exe"}, {}, 0},
      {"slash", u"a/engine", u"", {}, {}, with_extensions(u"a/engine", false), LookupCause::no_such_file, 2},
      {"dot only in a directory part", u"tools.d\\engine", u".EXE", {}, {}, {u"tools.d\\engine.exe"},
       LookupCause::no_such_file, 2},
      {"no extensions: the candidate's own failure", u"bin\\engine", u";", {}, {{u"bin\\engine", 3}},
       {u"bin\\engine"}, LookupCause::query_failed, 3},
      {"no extensions: a directory is refused", u"bin\\engine", u";", {{u"bin\\engine", 0x10}}, {},
       {u"bin\\engine"}, LookupCause::is_directory, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.variables[u"PATH"] = u"C:\\never";
    if (!c.pathext.empty()) platform.variables[u"PATHEXT"] = c.pathext;
    platform.files = c.files;
    platform.unreadable = c.unreadable;
    const LookupOutcome outcome = look_up_program(platform, c.name);
    EXPECT_EQ(platform.queries, c.queries);
    EXPECT_TRUE(platform.calls_named("GetEnvironmentVariableW PATH").empty());
    if (c.cause) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->cause, *c.cause);
      EXPECT_EQ(outcome.error->code, c.code);
      EXPECT_EQ(outcome.error->subject, c.name);
    } else {
      EXPECT_FALSE(outcome.error);
      EXPECT_EQ(outcome.found_path, c.queries.back());
    }
  }
}

// The candidate would be cut short at the zero unit by any call taking a terminated string, so it
// is rejected with code 87 instead of being queried.
TEST(ProgramLookup, CandidateWithZeroUnitIsNeverQueried) {
  FakePlatform platform;
  platform.variables[u"PATHEXT"] = u";";
  const LookupOutcome outcome = look_up_program(platform, Text{u"a\\b"} + u'\0' + u"c");
  EXPECT_TRUE(platform.queries.empty());
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code, 87u);
}

// Missing leading dots are added, entries are lower-cased (including characters beyond ASCII and
// surrogate pairs), and empty entries are dropped. Only a fully empty PATHEXT yields the defaults;
// ";" yields none.
TEST(ExtensionList, FromPathext) {
  // clang-format off
  struct Case {
    Text pathext;
    Texts extensions;
  } cases[] = {
      {u"", {u".com", u".exe", u".bat", u".cmd"}},
      {u";", {}},
      {u";;;", {}},
      {u"EXE;.Com;;.exe", {u".exe", u".com", u".exe"}},
      {u" .X;.Y ", {u". .x", u".y "}},  // nothing is trimmed
      {u".\u00C4\U00010400", {u".\u00E4\U00010428"}},
      {u"..A;.", {u"..a", u"."}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(extension_list(c.pathext), c.extensions) << narrow(c.pathext);
}

// Both forms give the four default extensions, with no bare query for a name without a dot.
TEST(ExtensionList, UnsetAndEmptyPathextAreTheSame) {
  FakePlatform unset, empty;
  empty.variables[u"PATHEXT"] = u"";
  look_up_program(unset, u"engine");
  look_up_program(empty, u"engine");
  EXPECT_EQ(unset.queries, with_extensions(u".\\engine", false));
  EXPECT_EQ(empty.queries, unset.queries);
}

// Double quotes toggle whether a semicolon separates entries and are removed wherever they appear.
// Empty entries are kept, including one after a trailing separator, and blanks are kept too.
TEST(SplitPathList, Entries) {
  // clang-format off
  struct Case {
    Text path;
    Texts entries;
  } cases[] = {
      {u"a", {u"a"}},
      {u"a;b", {u"a", u"b"}},
      {u";a", {u"", u"a"}},
      {u"a;;b", {u"a", u"", u"b"}},
      {u"a;", {u"a", u""}},
      {u"\"a;b\";c", {u"a;b", u"c"}},
      {u"C:\\Pro\"gram\" Files;d", {u"C:\\Program Files", u"d"}},
      {u"a;\"b;c", {u"a", u"b;c"}},  // unbalanced: the rest is one entry
      {u" a ; b ", {u" a ", u" b "}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(split_path_list(c.path), c.entries) << narrow(c.path);
}

// A 32767-unit value must come back whole. Both an unset and an empty variable read as empty text.
TEST(ReadEnvironmentVariable, ReadsValuesOfAnyLengthAndTreatsUnsetAsEmpty) {
  FakePlatform platform;
  platform.variables[u"LONG"] = Text(32767, u'x');
  platform.variables[u"EMPTY"] = u"";
  EXPECT_EQ(read_environment_variable(platform, u"LONG"), Text(32767, u'x'));
  EXPECT_EQ(read_environment_variable(platform, u"EMPTY"), u"");
  EXPECT_EQ(read_environment_variable(platform, u"UNSET"), u"");
}

}  // namespace
}  // namespace launcher
