// The command line, on arguments taken from the input: its units split at every
// zero unit, so each argument may hold anything else, lone surrogates included, and
// n zero units give n + 1 arguments, empty ones too. The program name in front
// needs no quoting, as the engine's own does not.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "program_start.h"
#include "reference.h"

namespace {

using fuzz::shown;
using fuzz::Text;
using fuzz::Texts;
namespace reference = fuzz::reference;
using reference::DoubledQuote;

constexpr char16_t program_name[] = u"engine.exe";

const char* rule_name(DoubledQuote rule) {
  switch (rule) {
    case DoubledQuote::toggles: return "classic: every unescaped quote toggles";
    case DoubledQuote::literal_and_ends_quoting: return "doubled quote inside quotes: literal, quoting ends";
    case DoubledQuote::literal_and_stays_quoted:
      return "doubled quote inside quotes: literal, quoting goes on";
  }
  return "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Texts given = fuzz::split_at(fuzz::units_of(data, size), u'\0');
  Texts arguments{program_name};
  arguments.insert(arguments.end(), given.begin(), given.end());

  const Text line = launcher::build_command_line(arguments);
  const auto context = [&] { return "arguments " + shown(given) + "\nline " + shown(line); };

  FUZZ_EXPECT(!launcher::contains_zero_unit(line), context());
  for (const Text& argument : given) {
    FUZZ_EXPECT(launcher::quote_argument(argument) == reference::quoted_argument(argument),
                context() + "\nargument " + shown(argument) + "\nquoted   " +
                    shown(launcher::quote_argument(argument)) + "\nexpected " +
                    shown(reference::quoted_argument(argument)));
  }
  FUZZ_EXPECT(line == reference::command_line(arguments),
              context() + "\nexpected " + shown(reference::command_line(arguments)));

  for (const DoubledQuote rule : {DoubledQuote::toggles, DoubledQuote::literal_and_ends_quoting,
                                  DoubledQuote::literal_and_stays_quoted}) {
    const Texts parsed = reference::parse_arguments_after_program_name(line, rule);
    FUZZ_EXPECT(parsed == given, context() + "\nparsed back (" + rule_name(rule) + ") " + shown(parsed));
  }
  return 0;
}
