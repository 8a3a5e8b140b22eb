// The field rules of both log line formats: cutting a line into fields and
// writing a "|" inside a field as "-".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/line_fields.h"

using namespace nxLogging;

namespace {

TEST(LineFields, SplitKeepsInnerEmptyFieldsButNoneAfterAFinalSeparator) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {}},
      {"|", {""}},
      {"a", {"a"}},
      {"a|b|", {"a", "b"}},
      {"a||b", {"a", "", "b"}},
      {"|a", {"", "a"}},
      {"a||", {"a", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFields(c.text), c.fields) << c.text;
  EXPECT_EQ(SplitFields("info.mod.sub", '.'), (std::vector<std::string>{"info", "mod", "sub"}));
}

TEST(LineFields, OnlyPipesAreReplaced) {
  EXPECT_EQ(WithoutPipes("|a|b||\r\n.|"), "-a-b--\r\n.-");
  // A "|" at every place of a longer field, alone or next to bytes that
  // differ from it in one bit ("}" and "l").
  for (size_t at = 0; at < 40; ++at) {
    std::string field(40, 'l'), expected(40, 'l');
    field[at] = '|';
    expected[at] = '-';
    if (at + 1 < 40) field[at + 1] = expected[at + 1] = '}';
    EXPECT_EQ(WithoutPipes(field), expected) << at;
  }
  std::string line = "x|";
  AppendWithoutPipes(line, "p|q");
  EXPECT_EQ(line, "x|p-q");  // what was in the line before stays
}

}  // namespace
