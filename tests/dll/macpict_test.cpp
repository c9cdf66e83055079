// MacPictKPX through the real DLL, with the QuickTime stand-in recording what reaches QuickDraw.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/method_caller.h"
#include "support/quicktime_fixture.h"

namespace {

using method_caller::Arguments;
using method_caller::CallMethod;
using method_caller::NameOf;
using method_caller::Outcome;
using quicktime_test::QuickTimeTest;
using Lines = std::vector<std::string>;

const char* const kClass = "MacPictKPX";

// An unknown name is reported here but does not stop the test; the caller then gets null.
const MethodDefinition* Method(const char* name) {
  const MethodDefinition* m = method_caller::MethodNamed(kClass, name);
  EXPECT_NE(m, nullptr) << name;
  return m;
}

std::string Hex(const void* handle) {
  char text[16];
  snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  return text;
}

// The lines with each "@" replaced by the picture handle.
Lines WithHandle(Lines lines, const void* picture) {
  // Only the first "@" of a line is replaced, which is enough as no expected call names the handle
  // twice. The lines come in by value, so a table of cases keeps its "@".
  for (std::string& line : lines)
    if (size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, Hex(picture));
  return lines;
}

// The product wraps at 32 bits, as FNV-1a requires.
uint32_t Fnv1a(const uint8_t* bytes, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

std::string LongText(const std::string& bytes, size_t from, size_t count) {
  char text[64];
  snprintf(text, sizeof text, "<%u bytes fnv1a %08lX>", static_cast<unsigned>(count),
           static_cast<unsigned long>(Fnv1a(reinterpret_cast<const uint8_t*>(bytes.data()) + from, count)));
  return text;
}

// Copied out rather than read through a cast pointer, since the port is a plain byte array. The
// value is signed: a stored 0xFFFD reads as -3.
int16_t PortWord(const uint8_t* port, int offset) {
  int16_t value;
  memcpy(&value, port + offset, sizeof value);
  return value;
}

// Writes three 16-bit words, red first, 6 bytes in all. The foreground at 36 therefore ends where
// the background at 42 begins.
void SetPortColor(uint8_t* port, int offset, uint16_t red, uint16_t green, uint16_t blue) {
  const uint16_t rgb[3] = {red, green, blue};
  memcpy(port + offset, rgb, sizeof rgb);
}

class MacPictTest : public QuickTimeTest {
 protected:
  // An instance holding the given picture handle (0 for none).
  ObjectRef Instance(const void* picture) {
    ObjectRef instance = Keep(testhost::NewInstance(kClass));
    EXPECT_NE(instance, nullptr);
    // The property holds the handle as a number. The instance owns the picture from here on, so a
    // test must not give the same handle to two instances.
    testhost::SetProperty(instance, "PicHandle", reinterpret_cast<HostInteger>(picture));
    return instance;
  }
  // A QuickDraw picture that an instance is to own.
  void* Picture(int16_t top = 0, int16_t left = 0, int16_t bottom = 10, int16_t right = 10) {
    return standin_.NewPicture(top, left, bottom, right);
  }
  // The length is passed along, so zero bytes, which the long text below contains, remain part of
  // the string.
  StringRef String(const std::string& bytes) {
    return Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  // The numbers are given in the order of the method's declaration. For a property such as
  // TextSize this runs the getter; Set runs the setter found under the same name.
  Outcome Run(ObjectRef instance, const char* name, std::vector<int32_t> ints = {}, StringRef s = nullptr) {
    Arguments a;
    a.s = s;
    a.ints = std::move(ints);
    return CallMethod(Method(name), instance, a);
  }
  void Set(ObjectRef instance, const char* name, int32_t value) {
    testhost::CallSetter(Method(name), instance, value);
  }
};

// Without a picture nothing reaches QuickDraw, but DrawString's MoveTo; the getters give their
// fixed values; the setters and the destructor change nothing.
TEST_F(MacPictTest, WithoutAPictureEveryMethodLeavesQuickDrawAlone) {
  // Text and pen settings answer -1 without a picture, while colours and widths answer 0, so a
  // caller cannot test for one common failure value.
  const std::map<std::string, int32_t> fixed = {
      {"StringWidth", 0}, {"CopyPicture", -1}, {"ForeColor", 0}, {"BackColor", 0},  {"TextSize", -1},
      {"TextFace", -1},   {"TextMode", -1},    {"PenWidth", -1}, {"PenHeight", -1},
  };
  uint8_t portBefore[108];
  memcpy(portBefore, port_, sizeof portBefore);

  ObjectRef instance = Instance(nullptr);
  const ClassDefinition* definition = testhost::FindClass(kClass);
  ASSERT_NE(definition, nullptr);
  // Pins the size of the method table, so that a method added later makes someone decide how it
  // behaves without a picture.
  ASSERT_EQ(definition->methodCount, 39u);
  Arguments a;
  a.s = String("text");
  // One set of arguments serves every method: six numbers are enough for the longest lists, those
  // of the arcs and round rectangles, and DrawString takes the first two as its position.
  a.ints = {70, 80, 90, 100, 45, 90};
  for (uint32_t i = 0; i < definition->methodCount; ++i) {
    const MethodDefinition* m = &definition->methods[i];
    const std::string name = NameOf(m->declaration);
    standin_.ClearCalls();
    Outcome outcome = CallMethod(m, instance, a);
    EXPECT_EQ(standin_.Calls(), name == "DrawString" ? Lines{"MoveTo(70,80)"} : Lines{}) << name;
    if (name == "MakePicture") {
      EXPECT_EQ(outcome.picture, nullptr);
    }
    auto value = fixed.find(name);
    if (value != fixed.end()) {
      EXPECT_EQ(outcome.value, value->second) << name;
    }
    if (m->setter != nullptr) {
      standin_.ClearCalls();
      testhost::CallSetter(m, instance, int32_t{7});
      EXPECT_EQ(standin_.Calls(), Lines{}) << name << " setter";
    }
  }
  // Only DrawString's MoveTo moved the pen (pnLoc: v at 48, h at 50).
  const int16_t penLocation[2] = {80, 70};
  // The expected change goes into the saved copy, vertical before horizontal, so MoveTo(70,80) is
  // stored as 80, 70. The comparison can then cover the whole port and still catch any other
  // write.
  memcpy(portBefore + 48, penLocation, sizeof penLocation);
  EXPECT_EQ(memcmp(portBefore, port_, sizeof portBefore), 0);
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), 0);

  standin_.ClearCalls();
  testhost::Release(testhost::NewInstance(kClass));  // the destructor of an instance without picture
  EXPECT_EQ(standin_.Calls(), Lines{});
}

TEST_F(MacPictTest, DrawStringMovesThePenEvenWithANilString) {
  ObjectRef instance = Instance(Picture());
  standin_.ClearCalls();
  // Coordinates keep their low 16 bits: 70000 - 65536 = 4464.
  Run(instance, "DrawString", {3, 70000}, nullptr);
  EXPECT_EQ(standin_.Calls(), Lines{"MoveTo(3,4464)"});
  Run(instance, "DrawText", {}, nullptr);
  EXPECT_EQ(Run(instance, "StringWidth", {}, nullptr).value, 0);
  // The list was not cleared since the first check, so the same single line proves that DrawText
  // and StringWidth added nothing for a nil string.
  EXPECT_EQ(standin_.Calls(), Lines{"MoveTo(3,4464)"});
}

// The numbers go in as the method declares them, and the calls must match completely and in order,
// so an extra call fails too.
struct DrawingCase {
  const char* method;
  std::vector<int32_t> ints;
  Lines calls;  // "@" stands for the picture handle
};

TEST_F(MacPictTest, EachDrawingMethodReachesItsRoutineWithQuickDrawArguments) {
  // Methods take left, top, width and height, but QuickDraw takes top, left, bottom and right: 10,
  // 20, 30, 40 becomes 20, 10, 20 + 40 = 60, 10 + 30 = 40.
  const std::string rect = "20,10,60,40";
  // The eight bytes of a QuickDraw pattern with every bit set, which the Fill methods pass last.
  const std::string all = "FFFFFFFFFFFFFFFF";
  // Edges are cut to 16 bits after the addition. In the PaintRect case right is 30000 + 5000 =
  // 35000, which goes out as 35000 - 65536 = -30536. Angles and corner sizes are not limited to a
  // sensible range: 400 degrees passes through as it is. An empty list means that the method must
  // not reach QuickDraw even with a picture held.
  const DrawingCase cases[] = {
      {"MoveTo", {3, -4}, {"MoveTo(3,-4)"}},
      {"Move", {70000, -70000}, {"Move(4464,-4464)"}},
      {"LineTo", {32767, 32768}, {"LineTo(32767,-32768)"}},
      {"Line", {-1, 65537}, {"Line(-1,1)"}},
      {"Drawline", {1, 2, 3, 4}, {"MoveTo(1,2)", "LineTo(3,4)"}},
      {"FrameRect", {10, 20, 30, 40}, {"FrameRect(" + rect + ")"}},
      {"PaintRect", {30000, 5, 5000, 7}, {"PaintRect(5,30000,12,-30536)"}},
      {"InvertRect", {10, 20, 30, 40}, {"InvertRect(" + rect + ")"}},
      {"EraseRect", {10, 20, 30, 40}, {"EraseRect(" + rect + ")"}},
      {"FillRect", {10, 20, 30, 40}, {"FillRect(" + rect + "," + all + ")"}},
      {"FrameOval", {10, 20, 30, 40}, {"FrameOval(" + rect + ")"}},
      {"PaintOval", {-10, -20, 5, 6}, {"PaintOval(-20,-10,-14,-5)"}},
      {"InvertOval", {10, 20, 30, 40}, {"InvertOval(" + rect + ")"}},
      {"EraseOval", {10, 20, 30, 40}, {"EraseOval(" + rect + ")"}},
      {"FillOval", {10, 20, 30, 40}, {"FillOval(" + rect + "," + all + ")"}},
      {"FrameRoundRect", {10, 20, 30, 40, 7, 9}, {"FrameRoundRect(" + rect + ",7,9)"}},
      {"PaintRoundRect", {10, 20, 30, 40, 70000, -2}, {"PaintRoundRect(" + rect + ",4464,-2)"}},
      {"InvertRoundRect", {10, 20, 30, 40, 7, 9}, {"InvertRoundRect(" + rect + ",7,9)"}},
      {"EraseRoundRect", {10, 20, 30, 40, 7, 9}, {"EraseRoundRect(" + rect + ",7,9)"}},
      {"FillRoundRect", {10, 20, 30, 40, 7, 9}, {"FillRoundRect(" + rect + ",7,9," + all + ")"}},
      {"FrameArc", {10, 20, 30, 40, 45, 270}, {"FrameArc(" + rect + ",45,270)"}},
      {"PaintArc", {10, 20, 30, 40, -90, 400}, {"PaintArc(" + rect + ",-90,400)"}},
      {"InvertArc", {10, 20, 30, 40, 45, 270}, {"InvertArc(" + rect + ",45,270)"}},
      {"EraseArc", {10, 20, 30, 40, 45, 270}, {"EraseArc(" + rect + ",45,270)"}},
      {"FillArc", {10, 20, 30, 40, 45, 270}, {"FillArc(" + rect + ",45,270," + all + ")"}},
      {"Drawpicture", {10, 20, 30, 40}, {"DrawPicture(@," + rect + ")"}},
      {"CreatePicture", {10, 20}, {}},
      {"CopyPicture", {}, {}},
  };
  void* picture = Picture();
  ObjectRef instance = Instance(picture);
  for (const DrawingCase& c : cases) {
    standin_.ClearCalls();
    Run(instance, c.method, c.ints);
    EXPECT_EQ(standin_.Calls(), WithHandle(c.calls, picture)) << c.method;
  }
  // Drawing leaves the picture with the instance.
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), reinterpret_cast<HostInteger>(picture));
}

TEST_F(MacPictTest, ColoursGoOutAsRGBColorAndComeBackAsHostColors) {
  ObjectRef instance = Instance(Picture());
  standin_.ClearCalls();
  Set(instance, "ForeColor", 0x123456);
  EXPECT_EQ(Run(instance, "ForeColor").value, 0x123456);
  // The top byte is ignored, so this sends the same colour as before. Each 8-bit component goes
  // out doubled, that is times 257: 0x12 becomes 0x1212.
  Set(instance, "ForeColor", static_cast<int32_t>(0xFF123456u));
  EXPECT_EQ(standin_.Calls(),
            (Lines{"RGBForeColor(1212,3434,5656)", "GetForeColor", "RGBForeColor(1212,3434,5656)"}));

  standin_.ClearCalls();
  Set(instance, "BackColor", 0x80FF01);
  EXPECT_EQ(Run(instance, "BackColor").value, 0x80FF01);
  EXPECT_EQ(standin_.Calls(), (Lines{"RGBBackColor(8080,FFFF,0101)", "GetBackColor"}));
  // The two colours are the port's own: setting one left the other alone.
  EXPECT_EQ(Run(instance, "ForeColor").value, 0x123456);

  // Components that no 8-bit colour gives are divided by 257, rounding down.
  SetPortColor(port_, 36, 0x80FF, 0x0100, 0xFFFF);
  SetPortColor(port_, 42, 0x0101, 0xFFFE, 0x0000);
  // 0x80FF / 257 is 128, or 0x80, and 0x0100 / 257 is 0. Taking just the high byte would give 1
  // for 0x0100 and 0xFF for 0xFFFE, where the division gives 0 and 0xFE.
  EXPECT_EQ(Run(instance, "ForeColor").value, 0x8000FF);
  EXPECT_EQ(Run(instance, "BackColor").value, 0x01FE00);
}

TEST_F(MacPictTest, TextSettingsGoThroughQuickDrawAndAreReadFromThePort) {
  ObjectRef instance = Instance(Picture());
  EXPECT_EQ(Run(instance, "TextSize").value, 12);
  EXPECT_EQ(Run(instance, "TextMode").value, 1);
  EXPECT_EQ(Run(instance, "TextFace").value, 0);

  standin_.ClearCalls();
  // The values are picked for their width: -1 keeps its sign, 70000 is cut to 4464, and 0x1FF goes
  // out whole as 511 although the port's one-byte face field keeps only 0xFF.
  Set(instance, "TextSize", -1);
  Set(instance, "TextMode", 70000);
  Set(instance, "TextFace", 0x1FF);
  EXPECT_EQ(standin_.Calls(), (Lines{"TextSize(-1)", "TextMode(4464)", "TextFace(511)"}));
  EXPECT_EQ(PortWord(port_, 74), -1);
  EXPECT_EQ(PortWord(port_, 72), 4464);
  EXPECT_EQ(port_[70], 0xFF);

  standin_.ClearCalls();
  EXPECT_EQ(Run(instance, "TextSize").value, -1);
  EXPECT_EQ(Run(instance, "TextMode").value, 4464);
  EXPECT_EQ(Run(instance, "TextFace").value, 255);  // zero-extended, not -1
  // Each getter asks for the current port and reads the field there; no text routine is called.
  EXPECT_EQ(standin_.Calls(), (Lines{"GetPort", "GetPort", "GetPort"}));
}

TEST_F(MacPictTest, PenSizeIsWrittenIntoThePortDirectly) {
  ObjectRef instance = Instance(Picture());
  standin_.ClearCalls();
  Set(instance, "PenWidth", 70000);
  EXPECT_EQ(PortWord(port_, 54), 4464);
  // Height lies at 52, before width at 54, so this catches a setter that writes the wrong one of
  // the two or both at once.
  EXPECT_EQ(PortWord(port_, 52), 1);
  Set(instance, "PenHeight", -3);
  EXPECT_EQ(PortWord(port_, 52), -3);
  EXPECT_EQ(PortWord(port_, 54), 4464);
  EXPECT_EQ(Run(instance, "PenWidth").value, 4464);
  EXPECT_EQ(Run(instance, "PenHeight").value, -3);
  // Two setters and two getters make one GetPort each, and no QuickDraw pen routine is called.
  EXPECT_EQ(standin_.Calls(), (Lines{"GetPort", "GetPort", "GetPort", "GetPort"}));
}

TEST_F(MacPictTest, WithoutACurrentPortGettersGiveMinusOneAndPenSettersTouchNothing) {
  ObjectRef instance = Instance(Picture());
  uint8_t portBefore[108];
  memcpy(portBefore, port_, sizeof portBefore);
  standin_.ClearPort();
  for (const char* name : {"TextSize", "TextFace", "TextMode", "PenWidth", "PenHeight"})
    EXPECT_EQ(Run(instance, name).value, -1) << name;
  Set(instance, "PenWidth", 5);
  Set(instance, "PenHeight", 6);
  EXPECT_EQ(memcmp(portBefore, port_, sizeof portBefore), 0);
  // The colour getters read what QuickDraw leaves in a cleared record.
  EXPECT_EQ(Run(instance, "ForeColor").value, 0);
}

TEST_F(MacPictTest, TextIsDrawnAndMeasuredFromTheStringsBytes) {
  ObjectRef instance = Instance(Picture());
  StringRef hello = String("hello");
  standin_.ClearCalls();
  Run(instance, "DrawText", {}, hello);
  Run(instance, "DrawString", {-5, 6}, hello);
  EXPECT_EQ(Run(instance, "StringWidth", {}, hello).value, 5);
  EXPECT_EQ(standin_.Calls(), (Lines{"DrawText(\"hello\",0,5)", "MoveTo(-5,6)", "DrawText(\"hello\",0,5)",
                                     "TextWidth(\"hello\",0,5)"}));
  // The pen followed the text: the stand-in moves it by the text's width.
  EXPECT_EQ(PortWord(port_, 50), 0);
  // DrawString set the pen to -5, 6, and five letters of width 1 brought it to 0 across while the
  // height stayed at 6.
  EXPECT_EQ(PortWord(port_, 48), 6);
}

TEST_F(MacPictTest, TextsLongerThanSixteenBitsGoInPieces) {
  ObjectRef instance = Instance(Picture());
  // Distinct bytes, mostly of no width: 100 wide ones in the first piece and 200 in the second.
  std::string bytes(40000, '\0');
  // 32767 is 31 * 1057, so this cycle starts afresh just where the second piece begins. Without
  // the letters added next, that piece would equal the first 7233 bytes, and sending the wrong
  // ones would go unseen.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 31);
  for (size_t i = 0; i < 100; ++i) bytes[i * 300 + 7] = 'a';
  // The last letter lands at 32767 + 199 * 30 + 1 = 38738, inside the 40000 bytes.
  for (size_t i = 0; i < 200; ++i) bytes[32767 + i * 30 + 1] = 'b';
  StringRef text = String(bytes);

  standin_.ClearCalls();
  Run(instance, "DrawText", {}, text);
  // QuickDraw takes the byte count as a signed 16-bit number, so the first piece holds 32767 bytes
  // and the second the other 7233. The second call gets a pointer moved forward with offset 0,
  // because the offset has the same limit.
  EXPECT_EQ(standin_.Calls(), (Lines{"DrawText(" + LongText(bytes, 0, 32767) + ",0,32767)",
                                     "DrawText(" + LongText(bytes, 32767, 7233) + ",0,7233)"}));
  standin_.ClearCalls();
  // The widths of the pieces are added up: 100 + 200.
  EXPECT_EQ(Run(instance, "StringWidth", {}, text).value, 300);
  EXPECT_EQ(standin_.Calls(), (Lines{"TextWidth(" + LongText(bytes, 0, 32767) + ",0,32767)",
                                     "TextWidth(" + LongText(bytes, 32767, 7233) + ",0,7233)"}));

  // A width past 16 bits is kept to 32,767.
  EXPECT_EQ(Run(instance, "StringWidth", {}, String(std::string(40000, 'w'))).value, 32767);
  // Exactly one piece's worth goes in one call.
  standin_.ClearCalls();
  EXPECT_EQ(Run(instance, "StringWidth", {}, String(std::string(32767, 'w'))).value, 32767);
  // A split that rounds up carelessly would add a second, empty call at this length.
  EXPECT_EQ(standin_.Calls().size(), 1u);
}

TEST_F(MacPictTest, MakePictureConvertsReleasesAndClears) {
  void* picture = Picture(5, 7, 14, 20);  // 13 x 9
  ObjectRef instance = Instance(picture);
  standin_.ClearCalls();
  PictureRef made = Keep(Run(instance, "MakePicture").picture);
  ASSERT_NE(made, nullptr);
  // The conversion must come first, because KillPicture ends the handle's life.
  EXPECT_EQ(standin_.Calls(),
            (Lines{"GetDIBFromPICT(" + Hex(picture) + ")", "KillPicture(" + Hex(picture) + ")"}));
  EXPECT_EQ(standin_.LivePictures(), 0);
  // A handle left here would be killed a second time by the destructor.
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), 0);
  // The caller receives the only reference.
  EXPECT_EQ(testhost::RefCount(made), 1);

  const testhost::PictureInfo info = testhost::Describe(made);
  EXPECT_EQ(info.width, 13);
  EXPECT_EQ(info.height, 9);
  EXPECT_EQ(info.depth, 24);
  for (int32_t row = 0; row < 9; ++row)  // bottom-up: stored row 0 is the frame's last row
    for (int32_t column = 0; column < 13; ++column)
      ASSERT_EQ(testhost::ColorAt(made, row, column), StandinPixel(column, 8 - row)) << row << "," << column;

  standin_.ClearCalls();
  EXPECT_EQ(Run(instance, "MakePicture").picture, nullptr);
  EXPECT_EQ(standin_.Calls(), Lines{});
}

TEST_F(MacPictTest, MakePictureWithoutADibKeepsThePicture) {
  // Top and bottom are both 5, so the frame has no height.
  void* empty = Picture(5, 5, 5, 9);  // an empty frame: the conversion gives no DIB
  ObjectRef instance = Instance(empty);
  standin_.ClearCalls();
  EXPECT_EQ(Run(instance, "MakePicture").picture, nullptr);
  EXPECT_EQ(standin_.Calls(), Lines{"GetDIBFromPICT(" + Hex(empty) + ")"});
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), reinterpret_cast<HostInteger>(empty));
  // Without a DIB the host must not even be asked for a picture.
  for (const std::string& call : testhost::CallLog())
    EXPECT_EQ(call.find("REALBuildPictureFromDIB"), std::string::npos);
  EXPECT_EQ(standin_.LivePictures(), 1);  // the destructor releases it at the end
}

TEST_F(MacPictTest, MakePictureKeepsThePictureWhenTheHostMakesNone) {
  void* picture = Picture(0, 0, 3, 4);
  ObjectRef instance = Instance(picture);
  // Only the first request is refused, so the second MakePicture below can succeed with the same
  // handle.
  testhost::RefuseNthPictureFromDib(1);
  standin_.ClearCalls();
  EXPECT_EQ(Run(instance, "MakePicture").picture, nullptr);
  // The conversion ran but no KillPicture follows: the old picture may go only once the host has
  // made the new one.
  EXPECT_EQ(standin_.Calls(), Lines{"GetDIBFromPICT(" + Hex(picture) + ")"});
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), reinterpret_cast<HostInteger>(picture));
  EXPECT_EQ(standin_.LivePictures(), 1);
  // The picture was not lost: the next conversion succeeds.
  PictureRef made = Keep(Run(instance, "MakePicture").picture);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(testhost::Describe(made).width, 4);
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), 0);
}

TEST_F(MacPictTest, MakePictureWithoutAHostToTakeTheDibConvertsNothing) {
  // The entry is withheld before the plug-in first needs it, since it may keep an entry once
  // found.
  testhost::WithholdEntry("REALBuildPictureFromDIB");
  void* picture = Picture();
  ObjectRef instance = Instance(picture);
  standin_.ClearCalls();
  EXPECT_EQ(Run(instance, "MakePicture").picture, nullptr);
  // Not even the conversion is tried, as nobody could take its DIB.
  EXPECT_EQ(standin_.Calls(), Lines{});
  EXPECT_EQ(testhost::GetProperty(instance, "PicHandle"), reinterpret_cast<HostInteger>(picture));
}

TEST_F(MacPictTest, TheDestructorReleasesTheHeldPicture) {
  void* picture = Picture();
  // Not handed to Keep, because the test releases the instance itself to watch the destructor.
  ObjectRef instance = testhost::NewInstance(kClass);
  testhost::SetProperty(instance, "PicHandle", reinterpret_cast<HostInteger>(picture));
  standin_.ClearCalls();
  testhost::Release(instance);
  EXPECT_EQ(standin_.Calls(), Lines{"KillPicture(" + Hex(picture) + ")"});
  EXPECT_EQ(standin_.LivePictures(), 0);
}

// The one-byte flag after Height marks a recording left open on the picture: MakePicture,
// Drawpicture and the destructor close it, and clear the flag, before they use the picture. Other
// drawing leaves it open, and a closed recording is not closed again.
TEST_F(MacPictTest, AnOpenRecordingIsClosedOnceBeforeThePictureIsUsed) {
  // After PicHandle, Width and Height, each a host Integer.
  constexpr size_t kPictureOpenAt = 3 * sizeof(HostInteger);
  // The flag releases tells that the use itself destroyed the instance, whose data may then no
  // longer be read.
  struct Case {
    const char* what;
    std::function<void(ObjectRef)> use;
    bool releases;
    Lines calls;  // "@" stands for the picture handle
  };
  const std::vector<int32_t> rect = {10, 20, 30, 40};
  const Case cases[] = {
      {"Drawpicture twice",
       [&](ObjectRef instance) {
         Run(instance, "Drawpicture", rect);
         Run(instance, "Drawpicture", rect);
       },
       false,
       {"ClosePicture", "DrawPicture(@,20,10,60,40)", "DrawPicture(@,20,10,60,40)"}},
      {"MakePicture",
       [&](ObjectRef instance) { EXPECT_NE(Keep(Run(instance, "MakePicture").picture), nullptr); },
       false,
       {"ClosePicture", "GetDIBFromPICT(@)", "KillPicture(@)"}},
      {"the destructor",
       [](ObjectRef instance) { testhost::Release(instance); },
       true,
       {"ClosePicture", "KillPicture(@)"}},
  };
  for (const Case& c : cases) {
    void* picture = Picture();
    ObjectRef instance = testhost::NewInstance(kClass);
    testhost::SetProperty(instance, "PicHandle", reinterpret_cast<HostInteger>(picture));
    // Points into the instance's own data, so it is valid only while the instance lives.
    uint8_t* open = testhost::InstanceData(instance) + kPictureOpenAt;
    *open = 1;
    Run(instance, "FrameRect", rect);
    Run(instance, "DrawString", {1, 2}, String("x"));
    // Drawing with the recording open must not close it, or later drawing would no longer be
    // recorded.
    EXPECT_EQ(*open, 1) << c.what;
    standin_.ClearCalls();
    c.use(instance);
    EXPECT_EQ(standin_.Calls(), WithHandle(c.calls, picture)) << c.what;
    // This must come before the flag is read and the instance released, since in the destructor
    // case both have already gone.
    if (c.releases) continue;
    EXPECT_EQ(*open, 0) << c.what;
    standin_.ClearCalls();
    // After Drawpicture the destructor still has a picture to kill, but the cleared flag must keep
    // it from closing the recording again. After MakePicture there is nothing left to kill.
    testhost::Release(instance);
    for (const std::string& call : standin_.Calls()) EXPECT_NE(call, "ClosePicture") << c.what;
  }
  // Counted over the three cases together: a picture that any of them failed to kill would remain
  // here.
  EXPECT_EQ(standin_.LivePictures(), 0);
}

}  // namespace
