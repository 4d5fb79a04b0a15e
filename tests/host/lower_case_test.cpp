#include "lower_case.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace launcher {
namespace {

using testing::narrow;

TEST(LowerCase, MapsCodePointsBySimpleMapping) {
  // clang-format off
  struct Case {
    char32_t in, out;
  } cases[] = {
      {U'A', U'a'},        {U'Z', U'z'},        {U'a', U'a'},        {U'@', U'@'},      {U'[', U'['},
      {0x00C4, 0x00E4},    {0x00D7, 0x00D7},    // multiplication sign has no lower case
      {0x0130, 0x0069},    // dotted capital I: simple mapping only, no combining dot
      {0x0100, 0x0101},    {0x0101, 0x0101},    {0x0391, 0x03B1},    {0x0410, 0x0430},
      {0x1E9E, 0x00DF},    {0x2126, 0x03C9},    {0x10400, 0x10428},  {0x1E900, 0x1E922},
      {0x10FFFF, 0x10FFFF},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(to_lower(c.in), c.out) << std::hex << static_cast<std::uint32_t>(c.in);
}

TEST(LowerCase, TextKeepsSurrogatePairsTogetherAndLoneSurrogatesUnchanged) {
  // clang-format off
  struct Case {
    Text in, out;
  } cases[] = {
      {u".EXE;.Com", u".exe;.com"},
      {u"\U00010400X", u"\U00010428x"},                      // a pair is one character
      {Text{u'\xD801'} + u"A", Text{u'\xD801'} + u"a"},      // lone high surrogate
      {Text{u'\xDC00'} + u"\xD801", Text{u'\xDC00'} + u"\xD801"},  // reversed pair: two lone ones
      {Text(1, u'\0') + u"B", Text(1, u'\0') + u"b"},
      {u"", u""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << narrow(c.in);
}

}  // namespace
}  // namespace launcher
