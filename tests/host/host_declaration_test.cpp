// The host's reading of method declarations, which both its checked calls and the tests' walks of
// the catalogue rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testhost/testhost.h"

namespace {

using Types = std::vector<std::string>;

TEST(Declaration, NameParameterTypesAndResultAreRead) {
  struct Case {
    const char* text;
    const char* name;
    Types parameters;
    const char* result;
  } const cases[] = {
      {"Sum(a as integer, b as integer) as integer", "Sum", {"integer", "integer"}, "integer"},
      // Types are lower-case whatever the declaration writes; spaces around them do not count.
      {"Rotate(angle as Double,background as COLOR) as Picture", "Rotate", {"double", "color"}, "picture"},
      {"BinaryStringtoPicture(data as String) as Picture", "BinaryStringtoPicture", {"string"}, "picture"},
      {"Draw(g as graphics,  x as integer )", "Draw", {"graphics", "integer"}, ""},
      {"Width as integer", "Width", {}, "integer"},
      {"Rotate90 as picture", "Rotate90", {}, "picture"},
      {"Overrun", "Overrun", {}, ""},
      {"Clear()", "Clear", {}, ""},
      {"Clear( ) as boolean", "Clear", {}, "boolean"},
      // The type is the one after the last " as ".
      {"Odd(as as as integer) as as picture", "Odd", {"integer"}, "picture"},
      {"NewPicture(width as integer, height as integer, depth as integer, temp as boolean) as picture",
       "NewPicture",
       {"integer", "integer", "integer", "boolean"},
       "picture"},
  };
  for (const Case& c : cases) {
    testhost::Declaration d;
    ASSERT_TRUE(testhost::ParseDeclaration(c.text, &d)) << c.text;
    EXPECT_EQ(d.name, c.name) << c.text;
    EXPECT_EQ(d.parameters, c.parameters) << c.text;
    EXPECT_EQ(d.result, c.result) << c.text;
  }
}

TEST(Declaration, UnreadableTextIsRefusedAndOnlyItsNameKept) {
  const char* const cases[] = {
      "Open(a as integer",               // no ")"
      "Bare(a integer)",                 // a parameter without " as "
      "Empty(a as integer, ) as color",  // an empty parameter
      "Typeless(a as ) as integer",      // nothing after " as "
      "Result(a as integer) as ",        // no result type
      "Result as  ",
  };
  for (const char* text : cases) {
    testhost::Declaration d;
    d.parameters = {"stale"};
    d.result = "stale";
    EXPECT_FALSE(testhost::ParseDeclaration(text, &d)) << text;
    EXPECT_EQ(d.name, std::string(text).substr(0, std::string(text).find_first_of("( "))) << text;
    EXPECT_TRUE(d.parameters.empty()) << text;
    EXPECT_EQ(d.result, "") << text;
  }
  testhost::Declaration none;
  none.name = "stale";
  EXPECT_FALSE(testhost::ParseDeclaration(nullptr, &none));
  EXPECT_EQ(none.name, "");
  EXPECT_TRUE(none.parameters.empty());
}

}  // namespace
