/*
 * Ties each name the host can call to the code that answers it. The tables pair a declaration
 * string with one entry address, or two when the value can also be set, and the class records at
 * the end gather the tables with instance sizes, constructors and destructors. registerPlugin
 * hands these records to the host, sending graphics and Picture through registerClassExtension,
 * which may first derive global copies from their declaration strings. A declaration and its
 * handler must therefore agree in parameter order and types, since nothing here checks one against
 * the other.
 */
#include "plugin/catalogue.h"

#include "plugin/own_floating_point.h"

#include "core/records.h"

#include "graphics/graphics_methods.h"
#include "palette/palette_methods.h"
#include "pixels/screen.h"
#include "qdpict/macpict_methods.h"
#include "serial/picture_string.h"
#include "transform/picture_methods.h"

namespace {

// The records below are tables: one record a line, each declaration whole as the host reads it.
// clang-format off
// Every function the host is given is its OwnFloatingPoint entry (plugin/own_floating_point.h).
#define M(handler, declaration) MethodRecord(KPX_ENTRY(handler), nullptr, declaration)
// One record carries both directions of an assignable member. M leaves the setter null, and
// RegisterGlobalCopy copies both pointers as they are, so a global copy keeps the same ability to
// be assigned.
#define MS(getter, setter, declaration) MethodRecord(KPX_ENTRY(getter), KPX_ENTRY(setter), declaration)
// clang-format on

// clang-format off
const PropertyDefinition kPaletteProperties[] = {
    IntegerProperty("Count", offsetof(PaletteData, Count)),
};

// Col takes an index and can be assigned, so its getter and setter share this one declaration; the
// other three have no setter.
const MethodDefinition kPaletteMethods[] = {
    MS(PaletteColGet, PaletteColSet, "Col(i as integer) as color"),
    M(PaletteMem, "Mem as Memoryblock"),
    M(PaletteCountColors, "CountColors as integer"),
    M(PaletteNewPicture, "NewPicture(width as integer,height as integer) as picture"),
};

// Declarations with the same parameter shape can share a handler: GraphicsIgnore6 stands behind
// five methods of six integers, GraphicsIgnore4 behind three of four. A declaration given more or
// fewer parameters needs a handler of the matching shape, because the entry takes exactly the
// handler's argument list.
const MethodDefinition kGraphicsMethods[] = {
    M(GraphicsDrawArc, "DrawArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)"),
    M(GraphicsFillArc, "FillArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)"),
    M(GraphicsIgnore6, "ClearArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)"),
    M(GraphicsIgnore6, "InvertArc(left as integer,top as integer,width as integer,height as integer,start as integer,arc as integer)"),
    M(GraphicsIgnore6, "Scroll(left as integer, top as integer, width as integer, height as integer, dx as integer, dy as integer)"),
    M(GraphicsPaintDesktop, "PaintDesktop"),
    M(GraphicsIgnore4, "InvertRect(left as integer,top as integer,width as integer,height as integer)"),
    M(GraphicsIgnore4, "InvertOval(left as integer,top as integer,width as integer,height as integer)"),
    M(GraphicsIgnore4, "ClearOval(left as integer,top as integer,width as integer,height as integer)"),
    M(GraphicsIgnore6, "InvertRoundRect(left as integer,top as integer,width as integer,height as integer, arcwidth as integer, archeight as integer)"),
    M(GraphicsIgnore6, "ClearRoundRect(left as integer,top as integer,width as integer,height as integer, arcwidth as integer, archeight as integer)"),
};

// These strings are also the input of BuildCopyDeclaration, which looks for the first parenthesis,
// or failing that the first space. "Palette as PaletteKPX" becomes "Palette(o as Picture) as
// PaletteKPX", so a name must be followed directly by its parenthesis or by a space.
const MethodDefinition kPictureMethods[] = {
    MS(PicturePaletteGet, PicturePaletteSet, "Palette as PaletteKPX"),
    M(PictureDataType, "DataType as integer"),
    M(PictureDataHandle, "DataHandle as integer"),
    M(PictureMakeHBITMAP, "MakeHBITMAP as integer"),
    M(PictureInvert, "Invert(left as integer,top as integer,width as integer,height as integer) as boolean"),
    M(PictureDrawPicture, "DrawPicture(source as picture,sLeft as integer,sTop as integer,sWidth as integer,sHeight as integer,dLeft as integer,dTop as integer,dWidth as integer,dHeight as integer,mode as integer) as boolean"),
    M(PictureDrawPictureMask, "DrawPictureMask(source as picture,mask as picture,sLeft as integer,sTop as integer,sWidth as integer,sHeight as integer,dLeft as integer,dTop as integer,dWidth as integer,dHeight as integer) as boolean"),
    M(PictureRotate90, "Rotate90 as picture"),
    M(PictureRotate180, "Rotate180 as picture"),
    M(PictureRotate270, "Rotate270 as picture"),
    M(PictureRotate, "Rotate(angle as double,background as color) as picture"),
    M(PictureVMirror, "VMirror as picture"),
    M(PictureHMirror, "HMirror as picture"),
    M(PictureClone, "Clone as picture"),
    M(PictureBitmap, "Bitmap as picture"),
    M(PicturePicHandle, "PicHandle as picture"),
};

// The host reaches these fields by offset without calling a handler, so a program's change to
// PicHandle is seen by the next method that tests it. PictureOpen is left out, which keeps the
// recording flag out of the host's properties.
const PropertyDefinition kMacPictProperties[] = {
    IntegerProperty("PicHandle", offsetof(MacPictData, PicHandle)),
    IntegerProperty("Width", offsetof(MacPictData, Width)),
    IntegerProperty("Height", offsetof(MacPictData, Height)),
};

// Starts with the parenthesis because adjacent string literals are joined: "FrameRect" RECT4 reads
// "FrameRect(x as integer, y as integer, w as integer, h as integer)".
#define RECT4 "(x as integer, y as integer, w as integer, h as integer)"
// The last two values arrive in the handlers as a and b and are passed on as the oval's width and
// height.
#define ROUND6 "(x as integer, y as integer, w as integer, h as integer, ow as integer, oh as integer)"
// Same count and types as ROUND6, so a mix-up of the two would still compile; only the parameter
// names the host is shown differ.
#define ARC6 "(x as integer, y as integer, w as integer, h as integer, startangle as integer, endangle as integer)"

// Seven members are assignable, the two colours and the five text and pen settings; the other 32
// are plain calls. Each handler receives the instance first and then the declared parameters from
// left to right.
const MethodDefinition kMacPictMethods[] = {
    M(MacPictDrawText, "DrawText(s as string)"),
    M(MacPictDrawString, "DrawString(s as string, x as integer, y as integer)"),
    M(MacPictStringWidth, "StringWidth(s as string) as integer"),
    M(MacPictMakePicture, "MakePicture as picture"),
    M(MacPictCopyPicture, "CopyPicture as integer"),
    M(MacPictDrawpicture, "Drawpicture(g as graphics,x as integer, y as integer, w as integer, h as integer)"),
    M(MacPictCreatePicture, "CreatePicture(width as integer, height as integer)"),
    M(MacPictMoveTo, "MoveTo(h as integer, v as integer)"),
    M(MacPictMove, "Move(dh as integer, dv as integer)"),
    M(MacPictLineTo, "LineTo(h as integer, v as integer)"),
    M(MacPictLine, "Line(dh as integer, dv as integer)"),
    M(MacPictDrawline, "Drawline(x1 as integer, y1 as integer, x2 as integer, y2 as integer)"),
    M(MacPictFrameRect, "FrameRect" RECT4),
    M(MacPictPaintRect, "PaintRect" RECT4),
    M(MacPictInvertRect, "InvertRect" RECT4),
    M(MacPictEraseRect, "EraseRect" RECT4),
    M(MacPictFillRect, "FillRect" RECT4),
    MS(MacPictForeColorGet, MacPictForeColorSet, "ForeColor as color"),
    MS(MacPictBackColorGet, MacPictBackColorSet, "BackColor as color"),
    M(MacPictFrameOval, "FrameOval" RECT4),
    M(MacPictPaintOval, "PaintOval" RECT4),
    M(MacPictInvertOval, "InvertOval" RECT4),
    M(MacPictEraseOval, "EraseOval" RECT4),
    M(MacPictFillOval, "FillOval" RECT4),
    M(MacPictFrameRoundRect, "FrameRoundRect" ROUND6),
    M(MacPictPaintRoundRect, "PaintRoundRect" ROUND6),
    M(MacPictInvertRoundRect, "InvertRoundRect" ROUND6),
    M(MacPictEraseRoundRect, "EraseRoundRect" ROUND6),
    M(MacPictFillRoundRect, "FillRoundRect" ROUND6),
    M(MacPictFrameArc, "FrameArc" ARC6),
    M(MacPictPaintArc, "PaintArc" ARC6),
    M(MacPictInvertArc, "InvertArc" ARC6),
    M(MacPictEraseArc, "EraseArc" ARC6),
    M(MacPictFillArc, "FillArc" ARC6),
    MS(MacPictTextSizeGet, MacPictTextSizeSet, "TextSize as integer"),
    MS(MacPictTextFaceGet, MacPictTextFaceSet, "TextFace as integer"),
    MS(MacPictTextModeGet, MacPictTextModeSet, "TextMode as integer"),
    MS(MacPictPenWidthGet, MacPictPenWidthSet, "PenWidth as integer"),
    MS(MacPictPenHeightGet, MacPictPenHeightSet, "PenHeight as integer"),
};

// Takes the array by reference so that its length is deduced; a pointer does not compile here,
// where a sizeof division would give a wrong count.
template <typename T, size_t N>
constexpr uint32_t CountOf(const T (&)[N]) {
  return N;
}

}  // namespace

// Stands outside the unnamed namespace because registerPlugin reads it from another source file;
// the extern declaration in catalogue.h gives this const array external linkage. No object
// precedes the arguments here: the first declared parameter is the handler's first.
const MethodDefinition kGlobalMethods[] = {
    M(GetScreenshotEnabled, "GetScreenshotEnabled as boolean"),
    M(SetScreenshotEnabled, "SetScreenshotEnabled(b as boolean)"),
    M(Screenshot, "Screenshot as picture"),
    M(ScreenshotRect, "ScreenshotRect(left as integer, top as integer, width as integer, height as integer) as picture"),
    M(NewGrayPalette, "NewGrayPalette as PaletteKPX"),
    M(NewWebPalette, "NewWebPalette as PaletteKPX"),
    M(NewRedPalette, "NewRedPalette as PaletteKPX"),
    M(NewGreenPalette, "NewGreenPalette as PaletteKPX"),
    M(NewBluePalette, "NewBluePalette as PaletteKPX"),
    M(NewSystemPalette, "NewSystemPalette as PaletteKPX"),
    M(NewWindowsPalette, "NewWindowsPalette as PaletteKPX"),
    M(NewPalmPalette, "NewPalmPalette as PaletteKPX"),
    M(NewPalette, "NewPalette(count as integer) as PaletteKPX"),
    M(NewColorPicture, "NewColorPicture(width as integer, height as integer, depth as integer, temp as boolean) as Picture"),
    M(NewGrayPicture, "NewGrayPicture(width as integer, height as integer, depth as integer, temp as boolean) as Picture"),
    M(BinaryStringtoPicture, "BinaryStringtoPicture(data as String) as Picture"),
    M(PicturetoBinaryString, "PicturetoBinaryString(p as picture) as string"),
};
// Other files see the array only with an unknown bound and cannot measure it, so the length
// travels in this variable.
const uint32_t kGlobalMethodCount = CountOf(kGlobalMethods);
static_assert(sizeof kGlobalMethods / sizeof kGlobalMethods[0] == 17, "17 global methods");

// The host keeps these addresses and writes instanceDataOffset into the two classes.
ClassDefinition gPaletteKPXClass = ClassRecord(
    "PaletteKPX", sizeof(PaletteData), KPX_ENTRY(PaletteConstructor), nullptr,
    kPaletteProperties, CountOf(kPaletteProperties), kPaletteMethods, CountOf(kPaletteMethods));

// An extension has no instance data, constructor, destructor or properties of its own, hence the
// zeros and nulls. The name also becomes the type of the added parameter, as in "PaintDesktop(o as
// graphics)".
ClassDefinition gGraphicsExtension = ClassRecord(
    "graphics", 0, nullptr, nullptr, nullptr, 0, kGraphicsMethods, CountOf(kGraphicsMethods));

// The 16 methods here and the 11 of graphics make 27 global copies on hosts that get them, each
// needing two allocations: one for the text and one for the record.
ClassDefinition gPictureExtension = ClassRecord(
    "Picture", 0, nullptr, nullptr, nullptr, 0, kPictureMethods, CountOf(kPictureMethods));

// The only record here with a destructor, since an instance may still hold a QuickDraw picture
// when it goes away. The handlers pass this same object to instanceData to find their fields, so
// it must remain the one that was registered.
ClassDefinition gMacPictKPXClass = ClassRecord(
    "MacPictKPX", sizeof(MacPictData), KPX_ENTRY(MacPictConstructor), KPX_ENTRY(MacPictDestructor),
    kMacPictProperties, CountOf(kMacPictProperties), kMacPictMethods, CountOf(kMacPictMethods));
// clang-format on

static_assert(sizeof kPaletteMethods / sizeof kPaletteMethods[0] == 4, "PaletteKPX has 4 methods");
// Pins the table's length, so that a line lost or added by accident stops the build; a deliberate
// change updates the number too.
static_assert(sizeof kGraphicsMethods / sizeof kGraphicsMethods[0] == 11, "graphics has 11 methods");
static_assert(sizeof kPictureMethods / sizeof kPictureMethods[0] == 16, "Picture has 16 methods");
static_assert(sizeof kMacPictMethods / sizeof kMacPictMethods[0] == 39, "MacPictKPX has 39 methods");
