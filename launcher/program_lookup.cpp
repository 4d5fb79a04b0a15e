#include "program_lookup.h"

#include "lower_case.h"

namespace launcher {
namespace {

constexpr char16_t default_extensions[] = u".COM;.EXE;.BAT;.CMD";

bool is_separator(char16_t unit) { return unit == u':' || unit == u'\\' || unit == u'/'; }

// Why the last candidate tried was not the program.
struct Miss {
  std::uint32_t code = 0;
  bool directory = false;
};

// One attribute query: found when it succeeds and the entry is no directory.
bool is_program_file(Platform& platform, const Text& candidate, Miss& miss) {
  miss = {};
  if (contains_zero_unit(candidate)) {  // cannot be handed to the query at all
    miss.code = win::error_invalid_parameter;
    return false;
  }
  std::uint32_t attributes = 0;
  if (!platform.get_file_attributes(candidate.c_str(), attributes)) {
    miss.code = platform.get_last_error();
    if (miss.code == 0) miss.code = win::error_invalid_parameter;
    return false;
  }
  if (attributes & win::file_attribute_directory) {
    miss = {win::error_access_denied, true};
    return false;
  }
  return true;
}

// Tries the candidates of one place in order; true with `found` set on a hit.
bool try_place(Platform& platform, const Text& base, const std::vector<Text>& extensions, Text& found,
               Miss& failure) {
  if (extensions.empty() || has_extension(base)) {
    if (is_program_file(platform, base, failure)) {
      found = base;
      return true;
    }
  }
  for (const Text& extension : extensions) {
    Text candidate = base + extension;
    if (is_program_file(platform, candidate, failure)) {
      found = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

Text read_environment_variable(Platform& platform, const char16_t* name) {
  // The value can change between the size query and the read; try until it fits.
  Text value;
  std::uint32_t size = 0;
  for (;;) {
    const std::uint32_t result = platform.get_environment_variable(name, value.data(), size);
    if (result == 0) return {};  // not set, empty, or unreadable: all the same here
    if (result < size) {
      value.resize(result);
      return value;
    }
    size = result > size ? result : size + 1;  // a shrinking answer must not loop forever
    value.assign(size, u'\0');
  }
}

std::vector<Text> extension_list(TextView pathext) {
  const Text lowered = to_lower(pathext.empty() ? TextView{default_extensions} : pathext);
  std::vector<Text> extensions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = lowered.find(u';', start);
    const TextView piece = TextView{lowered}.substr(start, end - start);
    if (!piece.empty()) {
      Text& extension = extensions.emplace_back();
      if (piece.front() != u'.') extension.push_back(u'.');
      extension.append(piece);
    }
    if (end == Text::npos) return extensions;
    start = end + 1;
  }
}

std::vector<Text> split_path_list(TextView path) {
  std::vector<Text> entries(1);
  bool quoted = false;
  for (const char16_t unit : path) {
    if (unit == u'"') {
      quoted = !quoted;  // the quote itself is dropped from the entry
    } else if (unit == u';' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back().push_back(unit);
    }
  }
  return entries;
}

bool has_separator(TextView name) {
  for (const char16_t unit : name) {
    if (is_separator(unit)) return true;
  }
  return false;
}

bool has_extension(TextView path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] == u'.') return true;
    if (is_separator(path[i])) return false;
  }
  return false;
}

LookupOutcome look_up_program(Platform& platform, const Text& program_name) {
  const std::vector<Text> extensions = extension_list(read_environment_variable(platform, u"PATHEXT"));
  LookupOutcome outcome;
  Miss failure;

  if (has_separator(program_name)) {
    if (try_place(platform, program_name, extensions, outcome.found_path, failure)) return outcome;
    if (!extensions.empty()) {
      outcome.error =
          Error{Error::Kind::lookup, program_name, win::error_file_not_found, LookupCause::no_such_file};
    } else {
      outcome.error = Error{Error::Kind::lookup, program_name, failure.code,
                            failure.directory ? LookupCause::is_directory : LookupCause::query_failed};
    }
    return outcome;
  }

  if (try_place(platform, u".\\" + program_name, extensions, outcome.found_path, failure)) return outcome;
  const Text path = read_environment_variable(platform, u"PATH");
  if (!path.empty()) {
    for (const Text& directory : split_path_list(path)) {
      if (try_place(platform, directory + u'\\' + program_name, extensions, outcome.found_path, failure)) {
        return outcome;
      }
    }
  }
  outcome.error =
      Error{Error::Kind::lookup, program_name, win::error_file_not_found, LookupCause::not_found_in_path};
  return outcome;
}

}  // namespace launcher
