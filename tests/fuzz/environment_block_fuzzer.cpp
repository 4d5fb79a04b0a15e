// The environment block. The input's units, split at every zero unit with the empty
// pieces dropped, are the entry list to build from; the same units with two zero
// units after them are also split as a block someone else made.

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

void check_round_trip(const Texts& entries) {
  const Text block = launcher::build_environment_block(entries);
  const auto context = [&] { return "entries " + shown(entries) + "\nblock " + shown(block); };

  FUZZ_EXPECT(block.size() >= 2 && block[block.size() - 1] == u'\0' && block[block.size() - 2] == u'\0',
              context());
  if (entries.empty()) FUZZ_EXPECT(block == Text(2, u'\0'), context());
  FUZZ_EXPECT(block == reference::environment_block(entries),
              context() + "\nexpected " + shown(reference::environment_block(entries)));

  const Texts split = launcher::split_environment_block(block.c_str());
  FUZZ_EXPECT(split == entries, context() + "\nsplit again " + shown(split));
}

void check_split_of_any_block(const Text& units) {
  const Text block = units + Text(2, u'\0');
  const Texts split = launcher::split_environment_block(block.c_str());
  const Texts expected = reference::entries_of_block(block);
  FUZZ_EXPECT(split == expected,
              "block " + shown(block) + "\nsplit " + shown(split) + "\nexpected " + shown(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text units = fuzz::units_of(data, size);
  Texts entries;
  for (Text& piece : fuzz::split_at(units, u'\0')) {
    if (!piece.empty()) entries.push_back(std::move(piece));
  }
  check_round_trip(entries);
  check_split_of_any_block(units);
  return 0;
}
