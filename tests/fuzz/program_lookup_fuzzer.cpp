// The whole program lookup against the recording fake, with the environment, the
// program name and the file table taken from the input.
//
// The input's UTF-16 units are split into lines at U+000A (so no field holds one):
//   line 0  PATHEXT (unset when empty)
//   line 1  PATH (unset when the line is missing)
//   line 2  the program name (the engine's own when the line is missing)
//   more    one file-table entry each: the first unit says what the entry is, the
//           rest is its path.
//           0x8000 set: its query fails with error code (unit & 0x3FFF);
//           else:       its query succeeds with attributes (unit & 0x3FFF), 0x10 a directory;
//           0x4000 set: the path is instead the expected candidate numbered by the
//                       rest's first unit (modulo their count), so that hits are common.
//   For instance 'A' a file, 'P' a directory, U+8005 unreadable (access denied).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fake_platform.h"
#include "fuzz_support.h"
#include "program_lookup.h"
#include "reference.h"

namespace {

using fuzz::shown;
using fuzz::Text;
using fuzz::Texts;
using launcher::Error;
using launcher::LookupCause;
using launcher::testing::FakePlatform;
namespace reference = fuzz::reference;

constexpr char16_t indexed_entry = 0x4000;
constexpr char16_t unreadable_entry = 0x8000;
constexpr char16_t entry_value_mask = 0x3FFF;
constexpr std::uint32_t directory_attribute = 0x10;
// Long PATH and PATHEXT texts multiply into millions of candidates; past this the
// input shows nothing new and only slows the run.
constexpr std::size_t max_candidates = 20000;

// What the lookup must do, worked out from the rules alone.
struct Expected {
  Texts queries;
  std::optional<Text> found;
  bool path_read = false;
  LookupCause cause = LookupCause::not_found_in_path;  // when nothing is found
  std::optional<std::uint32_t> code;                   // when the rules fix it
};

// How the table answers one candidate.
struct Answer {
  bool queried = false, hit = false;
  LookupCause cause = LookupCause::query_failed;
  std::optional<std::uint32_t> code;
};

Answer answer(const FakePlatform& platform, const Text& candidate) {
  if (launcher::contains_zero_unit(candidate)) return {};  // cannot be handed to the query
  if (const auto bad = platform.unreadable.find(candidate); bad != platform.unreadable.end()) {
    Answer failed{true, false, LookupCause::query_failed, std::nullopt};
    if (bad->second != 0) failed.code = bad->second;  // the query's own code
    return failed;
  }
  const auto file = platform.files.find(candidate);
  if (file == platform.files.end()) return {true, false, LookupCause::query_failed, 2u};
  if (file->second & directory_attribute) return {true, false, LookupCause::is_directory, std::nullopt};
  return {true, true, LookupCause::query_failed, std::nullopt};
}

// Queries the candidates of one place in order; true on a hit.
bool try_place(const FakePlatform& platform, const Texts& candidates, Expected& expected, Answer& last) {
  for (const Text& candidate : candidates) {
    last = answer(platform, candidate);
    if (last.queried) expected.queries.push_back(candidate);
    if (last.hit) {
      expected.found = candidate;
      return true;
    }
  }
  return false;
}

std::string shown_error(const Error& error) {
  return "error kind " + std::to_string(static_cast<int>(error.kind)) + " cause " +
         std::to_string(static_cast<int>(error.cause)) + " code " + std::to_string(error.code) + " subject " +
         shown(error.subject) + " (" + launcher::describe(error) + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Texts lines = fuzz::split_at(fuzz::units_of(data, size), u'\n');
  const Text pathext = lines[0];
  const std::optional<Text> path = lines.size() > 1 ? std::optional<Text>{lines[1]} : std::nullopt;
  const Text name = lines.size() > 2 ? lines[2] : Text{u"engine.exe"};

  // Every place the rules can reach, each with its candidates.
  const Texts extensions = reference::extension_list(pathext);
  const bool pointed = reference::has_separator(name);
  Texts places{pointed ? name : u".\\" + name};
  if (!pointed && path && !path->empty()) {
    for (const Text& entry : reference::path_entries(*path)) places.push_back(entry + u"\\" + name);
  }
  std::vector<Texts> candidates;
  Texts every_candidate;
  for (const Text& place : places) {
    candidates.push_back(reference::candidates_of(place, extensions));
    every_candidate.insert(every_candidate.end(), candidates.back().begin(), candidates.back().end());
    if (every_candidate.size() > max_candidates) return 0;
  }

  FakePlatform platform;
  if (!pathext.empty()) platform.variables[u"PATHEXT"] = pathext;
  if (path) platform.variables[u"PATH"] = *path;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const char16_t kind = lines[i][0];
    Text entry = lines[i].substr(1);
    if (kind & indexed_entry) {
      if (entry.empty()) continue;
      entry = every_candidate[entry[0] % every_candidate.size()];
    }
    // A later line for the same path replaces the earlier one.
    platform.files.erase(entry);
    platform.unreadable.erase(entry);
    if (kind & unreadable_entry) {
      platform.unreadable[entry] = kind & entry_value_mask;
    } else {
      platform.files[entry] = kind & entry_value_mask;
    }
  }

  Expected expected;
  Answer last;
  if (!try_place(platform, candidates[0], expected, last) && !pointed) {
    expected.path_read = true;
    for (std::size_t i = 1; i < candidates.size() && !try_place(platform, candidates[i], expected, last);
         ++i) {
    }
  }
  if (!expected.found) {
    if (!pointed) {
      expected.cause = LookupCause::not_found_in_path;
      expected.code = 2;
    } else if (!extensions.empty()) {
      expected.cause = LookupCause::no_such_file;
      expected.code = 2;
    } else {  // the one candidate's own failure
      expected.cause = last.cause;
      expected.code = last.code;
    }
  }

  const launcher::LookupOutcome outcome = launcher::look_up_program(platform, name);

  // Only built when a property fails.
  const auto context = [&] {
    std::string text = "PATHEXT " + shown(pathext) + "\nPATH " + (path ? shown(*path) : "unset") + "\nname " +
                       shown(name) + "\nexpected queries " + shown(expected.queries) + "\nqueries          " +
                       shown(platform.queries);
    for (const auto& [file, attributes] : platform.files) {
      text += "\nfile " + shown(file) + " attributes " + std::to_string(attributes);
    }
    for (const auto& [file, code] : platform.unreadable) {
      text += "\nunreadable " + shown(file) + " code " + std::to_string(code);
    }
    return text;
  };

  FUZZ_EXPECT(platform.queries == expected.queries, context());
  for (const std::string& call : platform.calls) {
    FUZZ_EXPECT(call.rfind("GetEnvironmentVariableW ", 0) == 0 || call.rfind("GetFileAttributesExW ", 0) == 0,
                context() + "\nunexpected call " + call);
  }
  FUZZ_EXPECT(platform.calls_named("GetEnvironmentVariableW PATH").empty() != expected.path_read,
              context() + "\nPATH read: " + (expected.path_read ? "expected" : "not expected"));
  FUZZ_EXPECT(platform.open_handles.empty(), context());

  if (expected.found) {
    FUZZ_EXPECT(!outcome.error, context() + "\n" + shown_error(*outcome.error));
    FUZZ_EXPECT(outcome.found_path == *expected.found,
                context() + "\nfound " + shown(outcome.found_path) + "\nexpected " + shown(*expected.found));
  } else {
    FUZZ_EXPECT(outcome.error, context() + "\nfound " + shown(outcome.found_path));
    const Error& error = *outcome.error;
    FUZZ_EXPECT(error.kind == Error::Kind::lookup, context() + "\n" + shown_error(error));
    FUZZ_EXPECT(error.subject == name, context() + "\n" + shown_error(error));
    FUZZ_EXPECT(error.cause == expected.cause, context() + "\n" + shown_error(error) + "\nexpected cause " +
                                                   std::to_string(static_cast<int>(expected.cause)));
    FUZZ_EXPECT(expected.code ? error.code == *expected.code : error.code != 0,
                context() + "\n" + shown_error(error) + "\nexpected code " +
                    (expected.code ? std::to_string(*expected.code) : "non-zero"));
  }
  return 0;
}
