// What the plug-in declares to the host at start-up, and in which order, under each host version.
#include <cstring>
#include <string>
#include <vector>

#include "support/plugin_fixture.h"

namespace {

using testhost::RegistrationCall;

// These tests read the host's log of registration calls, drop the version announcement and flatten
// the rest into text lines, so that order and wording can be compared by index.
// Value-parameterised fixtures replay the start-up under several host versions: from 5.0 on, each
// extension is preceded by global copies of its methods that take the object as a first parameter
// "o". The later tests look up single records by class name or declaration and check handlers,
// setters, sizes and offsets. The record checks exist twice, once through the struct members and
// once, for the 64-bit build, at raw byte offsets.
std::vector<RegistrationCall> DeclarationCalls() {
  std::vector<RegistrationCall> calls;
  for (const RegistrationCall& call : testhost::Registrations())
    if (call.kind != RegistrationCall::Version) calls.push_back(call);
  return calls;
}

// One line per declaration call: "class X", "extension X", "method <declaration>".
std::vector<std::string> Outline(const std::vector<RegistrationCall>& calls) {
  // Each class, extension or method call gives exactly one line, so after the version call is
  // filtered out a line has the same index as its call. The methods inside a class or extension
  // record are not listed; only their number shows up, through the copies.
  std::vector<std::string> lines;
  for (const RegistrationCall& call : calls) {
    switch (call.kind) {
      case RegistrationCall::Class:
        lines.push_back(std::string("class ") + call.definition->className);
        break;
      case RegistrationCall::Extension:
        lines.push_back(std::string("extension ") + call.definition->className);
        break;
      case RegistrationCall::Method:
        lines.push_back(std::string("method ") + call.method->declaration);
        break;
      // A version call would add no line and shift the later indices against the calls, which is
      // why callers pass the filtered list.
      default: break;
    }
  }
  return lines;
}

// The order here is the expected registration order, and the text is compared exactly, including
// case and spacing. The 17 entries are part of the totals 48 and 21 below, so a new global method
// changes this array and those totals together.
const char* const kGlobalDeclarations[17] = {
    "GetScreenshotEnabled as boolean",
    "SetScreenshotEnabled(b as boolean)",
    "Screenshot as picture",
    "ScreenshotRect(left as integer, top as integer, width as integer, height as integer) as picture",
    "NewGrayPalette as PaletteKPX",
    "NewWebPalette as PaletteKPX",
    "NewRedPalette as PaletteKPX",
    "NewGreenPalette as PaletteKPX",
    "NewBluePalette as PaletteKPX",
    "NewSystemPalette as PaletteKPX",
    "NewWindowsPalette as PaletteKPX",
    "NewPalmPalette as PaletteKPX",
    "NewPalette(count as integer) as PaletteKPX",
    "NewColorPicture(width as integer, height as integer, depth as integer, temp as boolean) as Picture",
    "NewGrayPicture(width as integer, height as integer, depth as integer, temp as boolean) as Picture",
    "BinaryStringtoPicture(data as String) as Picture",
    "PicturetoBinaryString(p as picture) as string",
};

class RegistrationTest : public PluginTest, public ::testing::WithParamInterface<double> {
 protected:
  // The suite parameter becomes the version the simulated host reports, so each parameter value
  // gets its own plug-in start-up.
  double HostVersion() const override { return GetParam(); }
};

// The loop from index 1 makes the announcement unique as well as first.
TEST_P(RegistrationTest, AnnouncesVersionFiveBeforeAnythingElse) {
  const auto& all = testhost::Registrations();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].kind, RegistrationCall::Version);
  EXPECT_EQ(all[0].version, sizeof(void*) == 8 ? 13 : 5) << "5 in a 32-bit host, 13 in a 64-bit one";
  for (size_t i = 1; i < all.size(); ++i) EXPECT_NE(all[i].kind, RegistrationCall::Version);
}

// The totals add up as one class, 11 graphics copies, the graphics extension, 16 Picture copies,
// the Picture extension, one class and 17 globals, which is 48. Without the 27 copies it is 21.
TEST_P(RegistrationTest, OrderOfClassesExtensionsAndGlobalMethods) {
  const bool copies = GetParam() >= 5.0;
  std::vector<std::string> lines = Outline(DeclarationCalls());
  ASSERT_EQ(lines.size(), copies ? 48u : 21u);

  // The cursor steps over the copies without reading them. With copies, graphics stands at 12,
  // Picture at 29, MacPictKPX at 30 and the globals at 31 to 47; without them, the same entries
  // stand at 1, 2, 3 and 4 to 20.
  size_t at = 0;
  EXPECT_EQ(lines[at++], "class PaletteKPX");
  if (copies) at += 11;
  EXPECT_EQ(lines[at++], "extension graphics");
  if (copies) at += 16;
  EXPECT_EQ(lines[at++], "extension Picture");
  EXPECT_EQ(lines[at++], "class MacPictKPX");
  for (const char* declaration : kGlobalDeclarations)
    EXPECT_EQ(lines[at++], std::string("method ") + declaration);
  // The cursor must end at the total, so no unexpected call can trail the globals.
  EXPECT_EQ(at, lines.size());

  // Counts the lines that carry an object parameter. 27 is 11 plus 16, and 0 under an older host
  // shows that no copy slips in elsewhere in the list.
  size_t withObject = 0;
  for (const std::string& line : lines) withObject += line.find("(o as ") != std::string::npos;
  EXPECT_EQ(withObject, copies ? 27u : 0u);
}

using CopyingHostTest = RegistrationTest;

// The suite name is an alias of the same fixture class, which lets this test be instantiated
// separately with only the versions that get copies. Under 4.9 the fixed positions below would not
// hold.
TEST_P(CopyingHostTest, GlobalCopiesStandJustBeforeTheirExtensionAndCallTheSameHandlers) {
  std::vector<RegistrationCall> calls = DeclarationCalls();
  // Checks one run of copies starting at index first. The extension itself must follow directly
  // after methodCount copies: for graphics that is 1 + 11 = 12. A failed ASSERT leaves only this
  // lambda, so the second run is still checked.
  auto checkRun = [&](size_t first, const ClassDefinition* extension) {
    ASSERT_EQ(calls[first + extension->methodCount].definition, extension);
    for (uint32_t i = 0; i < extension->methodCount; ++i) {
      const RegistrationCall& copy = calls[first + i];
      ASSERT_EQ(copy.kind, RegistrationCall::Method);
      EXPECT_EQ(copy.method->handler, extension->methods[i].handler) << copy.method->declaration;
      EXPECT_EQ(copy.method->setter, extension->methods[i].setter) << copy.method->declaration;
      // The copy needs a record of its own, because its declaration differs from the original's
      // while handler and setter are shared.
      EXPECT_NE(copy.method, &extension->methods[i]);
      // Four characters are enough to show that copy and original are in the same order, and they
      // end before the point where the object parameter is inserted. The full text is compared in
      // CopyDeclarations.
      std::string expectedStart = std::string(extension->methods[i].declaration).substr(0, 4);
      EXPECT_EQ(std::string(copy.method->declaration).substr(0, 4), expectedStart);
    }
  };
  // The Picture run starts at 13, right after the graphics extension at 12, so a change in the
  // number of graphics methods moves it.
  checkRun(1, testhost::FindClass("graphics"));
  checkRun(13, testhost::FindClass("Picture"));
}

// Test names may hold only letters, digits and underscores, so the version is written in tenths:
// 4.9 becomes "v49" and 5.5 becomes "v55". Adding 0.5 rounds, so a product just under a whole
// number is not cut down to the one below.
std::string VersionName(const ::testing::TestParamInfo<double>& param) {
  return "v" + std::to_string(static_cast<int>(param.param * 10 + 0.5));
}
// 4.9 and 5.0 stand on either side of the threshold at which copies appear.
INSTANTIATE_TEST_SUITE_P(HostVersions, RegistrationTest, ::testing::Values(4.9, 5.0, 5.5), VersionName);
INSTANTIATE_TEST_SUITE_P(HostVersions, CopyingHostTest, ::testing::Values(5.0, 5.5), VersionName);

class WithoutVersionEntry : public PluginTest {
 protected:
  // Replaces the base SetUp and does not call it. The entry has to be withheld after the reset and
  // before the load, since the plug-in looks the version up while it registers.
  void SetUp() override {
    testhost::Reset();
    testhost::WithholdEntry("REALGetRBVersion");
    ASSERT_TRUE(testhost::LoadPlugin());
  }
};

// With no version to read, the plug-in must fall back to the list without copies: 21 lines, with
// graphics directly after the first class.
TEST_F(WithoutVersionEntry, CountsAsOlderThanFive) {
  std::vector<std::string> lines = Outline(DeclarationCalls());
  ASSERT_EQ(lines.size(), 21u);
  for (const std::string& line : lines) EXPECT_EQ(line.find("o as "), std::string::npos) << line;
  EXPECT_EQ(lines[1], "extension graphics");
  // Asked once for each extension: a failed lookup is tried again.
  EXPECT_EQ(testhost::ResolverQueries("REALGetRBVersion"), 2);
}

using CopyDeclarations = PluginTest;

// An existing parameter list gets the object in front, as in "Rotate(o as Picture, angle as
// double,...". A declaration without one gets a new list between name and result type: "Rotate90
// as picture" becomes "Rotate90(o as Picture) as picture". The rest of the text, even its uneven
// spacing, stays as it was. The fixture's default host version must be one that gets copies.
TEST_F(CopyDeclarations, FollowTheRuleForEachShapeOfDeclaration) {
  struct Case {
    const char* extension;
    const char* original;
    const char* copy;
  } const cases[] = {
      {"graphics",
       "DrawArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)",
       "DrawArc(o as graphics, left as integer,top as integer,width as integer,height as integer,start as "
       "integer,arc as integer)"},
      {"graphics", "PaintDesktop", "PaintDesktop(o as graphics)"},
      {"graphics",
       "Scroll(left as integer, top as integer, width as integer, height as integer, dx as integer, dy as integer)",
       "Scroll(o as graphics, left as integer, top as integer, width as integer, height as integer, dx as "
       "integer, dy as integer)"},
      {"Picture", "Invert(left as integer,top as integer,width as integer,height as integer) as boolean",
       "Invert(o as Picture, left as integer,top as integer,width as integer,height as integer) as boolean"},
      {"Picture", "Rotate90 as picture", "Rotate90(o as Picture) as picture"},
      {"Picture", "Palette as PaletteKPX", "Palette(o as Picture) as PaletteKPX"},
      {"Picture", "Rotate(angle as double,background as color) as picture",
       "Rotate(o as Picture, angle as double,background as color) as picture"},
  };
  for (const Case& c : cases) {
    const MethodDefinition* original = testhost::FindMethod(c.extension, c.original);
    // A null class name searches the global methods, where the copies are registered.
    const MethodDefinition* copy = testhost::FindMethod(nullptr, c.copy);
    ASSERT_NE(original, nullptr) << c.original;
    ASSERT_NE(copy, nullptr) << c.copy;
    EXPECT_EQ(copy->handler, original->handler) << c.copy;
    EXPECT_EQ(copy->setter, original->setter) << c.copy;
  }
  // Two null setters would also pass the comparison in the loop, so the one setter among these
  // cases is checked for being present.
  const MethodDefinition* paletteCopy = testhost::FindMethod(nullptr, "Palette(o as Picture) as PaletteKPX");
  ASSERT_NE(paletteCopy, nullptr);
  EXPECT_NE(paletteCopy->setter, nullptr);
}

using ClassRecords = PluginTest;

// Setters: Col of PaletteKPX, Palette of Picture, and seven MacPictKPX properties-as-methods.
void ExpectSetters() {
  // Collects the declarations of methods with a setter, in record order, so a missing, extra or
  // reordered setter fails the comparison. The class is not checked for null here; both callers
  // have already asserted that all four names are found.
  auto setters = [](const char* name) {
    const ClassDefinition* c = testhost::FindClass(name);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < c->methodCount; ++i)
      if (c->methods[i].setter) names.push_back(c->methods[i].declaration);
    return names;
  };
  EXPECT_EQ(setters("PaletteKPX"), std::vector<std::string>{"Col(i as integer) as color"});
  EXPECT_EQ(setters("Picture"), std::vector<std::string>{"Palette as PaletteKPX"});
  EXPECT_EQ(setters("graphics"), std::vector<std::string>{});
  EXPECT_EQ(setters("MacPictKPX"),
            (std::vector<std::string>{"ForeColor as color", "BackColor as color", "TextSize as integer",
                                      "TextFace as integer", "TextMode as integer", "PenWidth as integer",
                                      "PenHeight as integer"}));
}

#if !defined(_WIN64)
// The 32-bit records, read through the struct members. Integer properties lie 4 bytes apart here,
// against 8 in the 64-bit build.
TEST_F(ClassRecords, SizesCountsAndProperties) {
  struct Expect {
    const char* name;
    uint32_t dataSize;
    uint32_t methods;
    std::vector<std::pair<const char*, uint32_t>> properties;
    bool constructor, destructor;
  } const expected[] = {
      {"PaletteKPX", 1032, 4, {{"Count", 0}}, true, false},
      {"graphics", 0, 11, {}, false, false},
      {"Picture", 0, 16, {}, false, false},
      {"MacPictKPX", 16, 39, {{"PicHandle", 0}, {"Width", 4}, {"Height", 8}}, true, true},
  };
  for (const Expect& e : expected) {
    const ClassDefinition* c = testhost::FindClass(e.name);
    ASSERT_NE(c, nullptr) << e.name;
    EXPECT_EQ(c->version, 5u);
    EXPECT_STREQ(c->className, e.name);
    EXPECT_EQ(c->superclassName, nullptr);
    EXPECT_EQ(c->instanceDataSize, e.dataSize) << e.name;
    EXPECT_EQ(c->methodCount, e.methods) << e.name;
    // Comparing the two truth values also catches a constructor or destructor that is present
    // where none is expected.
    EXPECT_EQ(c->constructor != nullptr, e.constructor) << e.name;
    EXPECT_EQ(c->destructor != nullptr, e.destructor) << e.name;
    // The offset must be set exactly for the classes that have instance data; the extensions have
    // a size of 0 and keep 0.
    EXPECT_EQ(c->instanceDataOffset != 0, e.dataSize != 0) << e.name;
    for (uint32_t word : c->reserved) EXPECT_EQ(word, 0u);
    ASSERT_EQ(c->propertyCount, e.properties.size()) << e.name;
    for (size_t i = 0; i < e.properties.size(); ++i) {
      const PropertyDefinition& p = c->properties[i];
      EXPECT_STREQ(p.name, e.properties[i].first);
      EXPECT_STREQ(p.typeName, "Integer");
      EXPECT_EQ(p.fieldOffset, e.properties[i].second);
      EXPECT_EQ(p.getter, -1);
      EXPECT_EQ(p.setter, -1);
      // The OR is zero only if every reserved word is zero.
      EXPECT_EQ(p.reserved0 | p.reserved1 | p.reserved2[0] | p.reserved2[1] | p.reserved2[2], 0u);
    }
  }
  ExpectSetters();
}
#else
// Bytes [from, to) of a record that must be all zero.
void ExpectZeroBytes(const void* record, size_t from, size_t to, const std::string& what) {
  // The end is exclusive, so the call with 4 and 8 covers bytes 4 to 7. Each non-zero byte is
  // reported with its own offset.
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t at = from; at < to; ++at) EXPECT_EQ(bytes[at], 0) << what << ", byte " << at;
}

// The version-13 records of the 64-bit build, read at the offsets a 64-bit host reads them.
TEST_F(ClassRecords, SizesCountsAndProperties) {
  struct Expect {
    const char* name;
    uint64_t dataSize;
    uint64_t methods;
    std::vector<std::pair<const char*, uint32_t>> properties;
    bool constructor, destructor;
  } const expected[] = {
      {"PaletteKPX", 1040, 4, {{"Count", 0}}, true, false},
      {"graphics", 0, 11, {}, false, false},
      {"Picture", 0, 16, {}, false, false},
      {"MacPictKPX", 32, 39, {{"PicHandle", 0}, {"Width", 8}, {"Height", 16}}, true, true},
  };
  // Copies eight bytes from a raw offset, so the check depends on the layout in memory and not on
  // how the struct is declared.
  auto word = [](const void* record, size_t at) {
    uint64_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + at, sizeof value);
    return value;
  };
  for (const Expect& e : expected) {
    const ClassDefinition* c = testhost::FindClass(e.name);
    ASSERT_NE(c, nullptr) << e.name;
    // The version is only four bytes wide. Reading it with word() would mix in the padding that is
    // checked separately below.
    uint32_t version;
    memcpy(&version, c, sizeof version);
    EXPECT_EQ(version, 13u) << e.name;
    EXPECT_STREQ(reinterpret_cast<const char*>(word(c, 8)), e.name);
    EXPECT_EQ(word(c, 16), 0u) << e.name << ": no superclass";
    EXPECT_EQ(word(c, 24), e.dataSize) << e.name;
    EXPECT_EQ(word(c, 32) != 0, e.dataSize != 0) << e.name << ": the offset the host wrote";
    // Ties the struct's member to the raw offset, so the declared layout and the one the host
    // reads cannot drift apart here.
    EXPECT_EQ(word(c, 32), c->instanceDataOffset);
    EXPECT_EQ(word(c, 40) != 0, e.constructor) << e.name;
    EXPECT_EQ(word(c, 48) != 0, e.destructor) << e.name;
    EXPECT_EQ(word(c, 64), e.properties.size()) << e.name;
    EXPECT_EQ(word(c, 80), e.methods) << e.name;
    ExpectZeroBytes(c, 4, 8, std::string(e.name) + " padding after version");
    ExpectZeroBytes(c, 88, 232, std::string(e.name) + " events to enums");
    const auto* methods = reinterpret_cast<const uint8_t*>(word(c, 72));
    ASSERT_NE(methods, nullptr) << e.name;
    for (uint64_t i = 0; i < e.methods; ++i) {
      // Method records are 48 bytes apart, so method 2 starts at byte 96. The word at 8 is not
      // checked in this loop.
      const uint8_t* method = methods + 48 * i;
      EXPECT_NE(word(method, 0), 0u) << e.name << " method " << i << ": its handler";
      EXPECT_NE(word(method, 16), 0u) << e.name << " method " << i << ": its declaration";
      ExpectZeroBytes(method, 24, 48, std::string(e.name) + " method flags and attributes");
    }
    const auto* properties = reinterpret_cast<const uint8_t*>(word(c, 56));
    // The property array must be null exactly when the class has no properties, as for both
    // extensions.
    ASSERT_EQ(properties != nullptr, !e.properties.empty()) << e.name;
    for (size_t i = 0; i < e.properties.size(); ++i) {
      // Property records are 96 bytes apart. Height of MacPictKPX is the third, at byte 192, and
      // its field offset 16 is read from byte 48 of that record.
      const uint8_t* p = properties + 96 * i;
      EXPECT_STREQ(reinterpret_cast<const char*>(word(p, 8)), e.properties[i].first);
      EXPECT_STREQ(reinterpret_cast<const char*>(word(p, 16)), "Integer");
      // All 64 bits must be set. A 32-bit -1 widened without its sign would read
      // 0x00000000FFFFFFFF and fail.
      EXPECT_EQ(word(p, 32), ~uint64_t{0}) << "getter -1";
      EXPECT_EQ(word(p, 40), ~uint64_t{0}) << "setter -1";
      uint32_t param;
      memcpy(&param, p + 48, sizeof param);
      EXPECT_EQ(param, e.properties[i].second) << e.properties[i].first;
      ExpectZeroBytes(p, 0, 8, std::string(e.properties[i].first) + " group");
      ExpectZeroBytes(p, 24, 32, std::string(e.properties[i].first) + " flags");
      ExpectZeroBytes(p, 52, 96, std::string(e.properties[i].first) + " editor, enums and attributes");
    }
  }
  // The global methods' records are of version 13 too.
  for (const testhost::RegistrationCall& call : testhost::Registrations())
    if (call.kind == testhost::RegistrationCall::Method)
      ExpectZeroBytes(call.method, 24, 48, call.method->declaration);
  ExpectSetters();
}
#endif

}  // namespace
