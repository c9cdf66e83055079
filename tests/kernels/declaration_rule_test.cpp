#include "plugin/declaration_rule_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Copy(const char* declaration, const char* className) {
  std::vector<char> buffer(CopyDeclarationBufferSize(declaration, className), 'x');
  size_t length = BuildCopyDeclaration(declaration, className, buffer.data(), buffer.size());
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer.data());
}

TEST(DeclarationRule, InsertsTheObjectAsFirstParameter) {
  struct Case {
    const char* declaration;
    const char* className;
    const char* copy;
  } const cases[] = {
      // A "(": the object goes right after it, followed by ", " and the parameters as they were.
      {"Invert(left as integer,top as integer) as boolean", "Picture",
       "Invert(o as Picture, left as integer,top as integer) as boolean"},
      {"Scroll(left as integer, top as integer)", "graphics",
       "Scroll(o as graphics, left as integer, top as integer)"},
      // No "(" but a space: the name gains a parameter list, the rest follows after one space.
      {"Rotate90 as picture", "Picture", "Rotate90(o as Picture) as picture"},
      {"Palette as PaletteKPX", "Picture", "Palette(o as Picture) as PaletteKPX"},
      // Neither: the parameter list is appended.
      {"PaintDesktop", "graphics", "PaintDesktop(o as graphics)"},
      // Only the first "(" and the first space count.
      {"A as B(c)", "K", "A as B(o as K, c)"},
      {"Name  as B", "K", "Name(o as K)  as B"},
      {"", "K", "(o as K)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Copy(c.declaration, c.className), c.copy) << c.declaration;
}

TEST(DeclarationRule, LongestResultFitsTheBufferWithRoomToSpare) {
  // Without "(" or space the copy grows by the class name plus 7 characters and the terminator.
  const char* declaration = "PaintDesktop";
  const char* className = "graphics";
  std::string copy = Copy(declaration, className);
  EXPECT_EQ(copy.size() + 1, strlen(declaration) + strlen(className) + 8);
  EXPECT_LE(copy.size() + 1, CopyDeclarationBufferSize(declaration, className));
}

TEST(DeclarationRule, NeverWritesPastASmallBuffer) {
  char buffer[12];
  memset(buffer, '#', sizeof buffer);
  size_t length = BuildCopyDeclaration("Rotate90 as picture", "Picture", buffer, 8);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(std::string(buffer), "Rotate9");
  for (size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
}

}  // namespace
