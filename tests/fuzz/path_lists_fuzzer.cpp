// The extension list and the PATH split, on any UTF-16 text: the whole input is
// used once as a PATHEXT text and once as a PATH text.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lower_case.h"
#include "program_lookup.h"
#include "reference.h"

namespace {

using fuzz::shown;
using fuzz::Text;
using fuzz::Texts;
namespace reference = fuzz::reference;

// Compares the launcher's lowering with the mapping read straight from UnicodeData.txt, over any
// units, lone surrogates and pairs included.
void check_lower_case(const Text& text) {
  const Text lowered = launcher::to_lower(text);
  FUZZ_EXPECT(lowered == reference::lower_case(text), "text " + shown(text) + "\nto_lower  " +
                                                          shown(lowered) + "\nexpected  " +
                                                          shown(reference::lower_case(text)));
}

void check_extension_list(const Text& pathext) {
  const Texts extensions = launcher::extension_list(pathext);
  const auto context = [&] { return "PATHEXT " + shown(pathext) + "\nextensions " + shown(extensions); };
  for (const Text& extension : extensions) {
    // Empty PATHEXT pieces are dropped and pieces without a leading dot gain one, so "EXE;;COM"
    // must give .exe and .com and never an empty extension.
    FUZZ_EXPECT(!extension.empty() && extension.front() == u'.', context());
    FUZZ_EXPECT(launcher::to_lower(extension) == extension,
                context() + "\nnot lower-case: " + shown(extension));
    // Checking both mappings means an extension that is lower-case by one table but not the other
    // still fails.
    FUZZ_EXPECT(reference::lower_case(extension) == extension,
                context() + "\nnot lower-case by UnicodeData: " + shown(extension));
  }
  const Texts expected = reference::extension_list(pathext);
  FUZZ_EXPECT(extensions == expected, context() + "\nexpected   " + shown(expected));
}

void check_path_split(const Text& path) {
  const Texts entries = launcher::split_path_list(path);
  const auto context = [&] { return "PATH " + shown(path) + "\nentries " + shown(entries); };
  for (const Text& entry : entries) FUZZ_EXPECT(entry.find(u'"') == Text::npos, context());
  // Only semicolons outside quotes split. For a"b;c";d there is one, so there are two entries,
  // ab;c and d.
  FUZZ_EXPECT(entries.size() == reference::unquoted_semicolons(path) + 1, context());

  // Every ";" either ends an entry or stays inside one, so joining the entries
  // again gives the text with only its quotes gone.
  Text joined;
  for (std::size_t i = 0; i < entries.size(); ++i) joined += (i ? u";" : u"") + entries[i];
  Text unquoted = path;
  // Removing every quote from the whole text must equal the joined entries, so no unit other than
  // a quote is lost or added.
  std::erase(unquoted, u'"');
  FUZZ_EXPECT(joined == unquoted, context() + "\njoined " + shown(joined));

  const Texts expected = reference::path_entries(path);
  FUZZ_EXPECT(entries == expected, context() + "\nexpected " + shown(expected));
}

void check_name_tests(const Text& name) {
  // The name here is the whole input, so separators and dots at any position are exercised.
  FUZZ_EXPECT(launcher::has_separator(name) == reference::has_separator(name), "name " + shown(name));
  FUZZ_EXPECT(launcher::has_extension(name) == reference::has_extension(name), "name " + shown(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text = fuzz::units_of(data, size);
  // Every check takes the whole input. The first broken property aborts through FUZZ_EXPECT, so
  // later checks only run on inputs that passed the earlier ones.
  check_lower_case(text);
  check_extension_list(text);
  check_path_split(text);
  check_name_tests(text);
  return 0;
}
