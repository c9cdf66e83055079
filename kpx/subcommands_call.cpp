// `kpx call`: any registered declaration, named by its class and its name, with its arguments
// read from the command line by their declared types; and the subcommands that run a sequence of
// calls on one object (`draw` on a picture's graphics, `quickdraw` on a MacPictKPX) or a file
// of kpx command lines (`batch`).
#include "kpx/subcommands_call.h"

#include <windows.h>

#include <ctype.h>
#include <stdio.h>

#include <algorithm>

#include "kpx/files_host.h"
#include "kpx/session_declared_call.h"

namespace {

// tolower is undefined for negative values other than EOF, so each char goes through unsigned char
// first; a byte such as 0xE9 would otherwise be passed as a negative int where char is signed.
std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::string Upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return text;
}

// Two upper-case digits a byte with a blank between, so the bytes 10 and 255 give "0A FF"; a count
// of 0 gives an empty text. The buffer of 4 holds the two digits and the terminating null.
std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += (i == 0 ? "" : " ") + std::string(hex);
  }
  return text;
}

// The cap on the bytes shown of a memory block or a string answer; the full length is printed
// beside them.
constexpr size_t kShownBytes = 32;

// What the objects made for a call's arguments are: the picture an in-place effect changes, the
// MacPictKPX instance, and the plug-in instances (a memory block's length is found from them).
struct CallObjects {
  // Set from the first argument alone, or taken over from the shared object of a sequence. For a
  // graphics argument it is still the picture behind it, because the picture is what gets saved.
  PictureRef changed = nullptr;
  // Tells a picture given as "nil" on purpose from one that was loaded, so that CallTarget says
  // there is nothing to write instead of passing a null picture to SavePicture.
  bool changedIsNil = false;
  ObjectRef macpict = nullptr;
  std::vector<ObjectRef> instances;
};

// How an argument of the declared type is written on the command line, for usage lines.
std::string ArgumentWord(const std::string& name, const std::string& type) {
  // FindTarget leaves the object's name empty, which is why an empty name gives a fixed word here,
  // while a parameter "mask" of type picture gives "MASK-FILE".
  if (type == "picture") return name.empty() ? "PICTURE-FILE" : Upper(name) + "-FILE";
  if (type == "graphics") return name.empty() || name == "o" ? "PICTURE-FILE" : Upper(name) + "-FILE";
  if (type == "palettekpx") return "PALETTE";
  if (type == "macpictkpx") return "WxH";
  if (type == "string") return Upper(name.empty() ? "string" : name) + "-FILE";
  // The part in parentheses is a hint for usage lines; Named cuts it off again for messages, so a
  // new hint must also start with "(".
  if (type == "color") return Upper(name) + "(RRGGBB)";
  if (type == "boolean") return Upper(name) + "(true|false)";
  return Upper(name);
}

// The argument's word without its hint, to name it in a message: "ANGLE".
std::string Named(const std::string& word) { return word.substr(0, std::min(word.find('('), word.size())); }

// A MacPictKPX holding a stand-in picture of width x height, Width and Height set to its size as
// a program would set them; or, for "none", one holding no picture.
int MakeMacPict(Context& c, const std::string& given, ObjectRef* instance) {
  // "200x150" splits at index 3 into 200 and 150. Each side must be from 1 to 32767, and the test
  // for a missing "x" comes first because the two substr calls depend on its position.
  int32_t width = 0, height = 0;
  const bool none = given == "none";
  if (!none) {
    const size_t x = given.find('x');
    if (x == std::string::npos || !ParseInt(given.substr(0, x), &width) ||
        !ParseInt(given.substr(x + 1), &height) || width < 1 || height < 1 || width > 32767 ||
        height > 32767) {
      return Fail(c, kStatusUsage,
                  "a MacPictKPX is WxH (the frame of the stand-in picture it holds, such as 200x150) or none,"
                  " not \"" +
                      given + "\"");
    }
  }
  if (!c.quickdraw) c.quickdraw.reset(new QuickDrawStandin());
  std::string error;
  if (!c.quickdraw->Open(&error)) return Fail(c, kStatusFailed, error);
  *instance = c.session.Keep(testhost::NewInstance("MacPictKPX"));
  if (*instance == nullptr) return Fail(c, kStatusFailed, "the host made no MacPictKPX");
  if (!none) {
    void* picture = c.quickdraw->NewPicture(width, height);
    // The picture's address travels through the integer property PicHandle, so it is cast to
    // HostInteger. With "none" the three properties are left as the new instance has them, and
    // SaveMacPictPicture later tells the two cases apart by reading PicHandle.
    testhost::SetProperty(*instance, "PicHandle", reinterpret_cast<HostInteger>(picture));
    testhost::SetProperty(*instance, "Width", width);
    testhost::SetProperty(*instance, "Height", height);
  }
  return kStatusOk;
}

// One argument made from its text by its declared type. `first` marks the object of a class or
// extension method, or the first parameter of a global copy.
int MakeValue(Context& c, const std::string& type, const std::string& label, const std::string& text,
              bool first, CallObjects* objects, CallValue* value) {
  // The types compared here are in lower case because FindTarget lowers them; a type passed in its
  // declared spelling would fall through to the failure at the end. The kind is set before the
  // text is parsed, so on a failure the value must not be used.
  if (type == "integer") {
    value->kind = CallValue::kInt;
    if (!ParseInt(text, &value->i))
      return Fail(c, kStatusUsage, label + ": an integer, not \"" + text + "\"");
    return kStatusOk;
  }
  if (type == "color") {
    value->kind = CallValue::kInt;
    if (!ParseColor(text, &value->i))
      return Fail(c, kStatusUsage,
                  label + ": a colour is RRGGBB (or AARRGGBB) in hexadecimal, not \"" + text + "\"");
    return kStatusOk;
  }
  if (type == "boolean") {
    value->kind = CallValue::kBool;
    if (text != "true" && text != "false")
      return Fail(c, kStatusUsage, label + ": a boolean is true or false, not \"" + text + "\"");
    value->b = text == "true";
    return kStatusOk;
  }
  if (type == "double") {
    value->kind = CallValue::kDouble;
    if (!ParseDouble(text, &value->d))
      return Fail(c, kStatusUsage, label + ": a number, not \"" + text + "\"");
    return kStatusOk;
  }
  value->kind = CallValue::kRef;
  // "nil" returns without touching value->r. A graphics or macpictkpx argument has no such form:
  // there "nil" is read as a file name or as a size. Since the exact word is compared, a file of
  // that name can still be given as "./nil".
  if (text == "nil" && (type == "picture" || type == "string" || type == "palettekpx")) {
    if (first) objects->changedIsNil = true;
    return kStatusOk;
  }
  if (type == "picture" || type == "graphics") {
    PictureRef picture = nullptr;
    if (int status = LoadPicture(c, text, &picture)) return status;
    if (first) objects->changed = picture;
    // One loading path serves both types: a picture is passed as it is, a graphics parameter gets
    // the graphics of the loaded picture.
    value->r = type == "picture" ? static_cast<void*>(picture) : testhost::PictureGraphics(picture);
    return kStatusOk;
  }
  if (type == "palettekpx") {
    ObjectRef palette = nullptr;
    std::string made;
    if (int status = MakePalette(c, text, &palette, &made)) return status;
    // Remembered so that MemoryBlockText can recognise a block that points into this palette's
    // data.
    objects->instances.push_back(palette);
    value->r = palette;
    return kStatusOk;
  }
  if (type == "macpictkpx") {
    ObjectRef instance = nullptr;
    if (int status = MakeMacPict(c, text, &instance)) return status;
    objects->instances.push_back(instance);
    objects->macpict = instance;
    value->r = instance;
    return kStatusOk;
  }
  if (type == "string") {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(text, &bytes, &error)) return FileFail(c, text, error);
    // The host string's length is an int32_t, so a larger file is refused before the cast below
    // could change its size.
    if (bytes.size() > INT32_MAX) return FileFail(c, text, "too large for a host string");
    value->r = c.session.Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
    return kStatusOk;
  }
  // Reached by a type with no form on the command line, such as memoryblock, and by the empty type
  // of a method that declares no result when --set asks for a value of it.
  return Fail(c, kStatusUsage, "kpx cannot make an argument of type " + type);
}

std::string PaletteText(ObjectRef palette) {
  if (palette == nullptr) return "nil";
  const HostInteger count = testhost::GetProperty(palette, "Count");
  // The description is itself made with calls into the plug-in, CountColors once and Col eight
  // times, so showing a palette runs more plug-in code than the call that was asked for.
  const int32_t distinct = testhost::Invoke<int32_t>("PaletteKPX", "CountColors", palette);
  std::string text = "a PaletteKPX: Count " + std::to_string(count) + ", CountColors " +
                     std::to_string(distinct) + "; entries 0-7:";
  for (int32_t i = 0; i < 8; ++i)
    text += " " + Hex6(static_cast<uint32_t>(testhost::Invoke<int32_t>("PaletteKPX", "Col", palette, i)));
  return text;
}

std::string MemoryBlockText(MemoryBlockRef block, const std::vector<ObjectRef>& instances) {
  if (block == nullptr) return "nil";
  const uint8_t* address = static_cast<const uint8_t*>(testhost::MemoryBlockAddress(block));
  // The host's block is made from an address alone; where it points into the data of an instance
  // the call was given, it runs to the end of that data.
  for (ObjectRef instance : instances) {
    // The search compares the block's address with the data of each instance that was made for
    // this call or is shared by its sequence, using the data sizes given in the class
    // registrations.
    const uint8_t* data = testhost::InstanceData(instance);
    for (const testhost::RegistrationCall& call : testhost::Registrations()) {
      if (call.kind != testhost::RegistrationCall::Class) continue;
      const ClassDefinition* d = call.definition;
      if (testhost::FindClass(d->className) != d || data == nullptr) continue;
      // The range is half open: the first byte of the data belongs to it, the byte just past the
      // end does not. With 1040 bytes of data, a block starting 16 bytes in is reported as 1024
      // bytes long, of which the first 32 are shown.
      if (address < data || address >= data + d->instanceDataSize) continue;
      const size_t length = size_t(data + d->instanceDataSize - address);
      if (length > d->instanceDataSize) continue;
      return "a MemoryBlock of " + std::to_string(length) + " bytes (to the end of the " + d->className +
             "'s data); the first " + std::to_string(length < kShownBytes ? length : kShownBytes) + ": " +
             HexBytes(address, length < kShownBytes ? length : kShownBytes);
    }
  }
  // No bytes are read here, because without a known end there is no telling how many could be.
  return "a MemoryBlock at an address of unknown length";
}

// MakeHBITMAP's bitmap, described and deleted, as the program that owns it must.
std::string BitmapText(int32_t value) {
  // Calling this ends the bitmap's life, so it must run once for each value, and nothing may use
  // the handle afterwards.
  if (value == 0) return "0 (no bitmap)";
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
  BITMAP info = {};
  char hex[16];
  snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(value)));
  std::string text = std::string(hex) + ", an HBITMAP";
  // GetObjectA returns the number of bytes it stored, so a full BITMAP means the handle was
  // understood. Otherwise the size is left out of the text and the handle is still passed to
  // DeleteObject below.
  if (GetObjectA(bitmap, sizeof info, &info) == sizeof info) {
    text += " of " + std::to_string(info.bmWidth) + " x " + std::to_string(info.bmHeight) + ", " +
            std::to_string(info.bmBitsPixel) + " bits per pixel";
  }
  DeleteObject(bitmap);
  return text + "; kpx deleted it, as the program that asks for one must";
}

// The form is chosen by the declaration's name, since the declared type is a plain integer in each
// case. A handle is shown both ways, so 255 becomes "255 (0x000000FF)". For MakeHBITMAP the call
// also deletes the bitmap.
std::string IntegerText(const std::string& name, int32_t value) {
  if (name == "MakeHBITMAP") return BitmapText(value);
  if (name == "DataHandle" || name == "PicHandle") {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    return std::to_string(value) + " (" + hex + ")";
  }
  return std::to_string(value);
}

// The top byte is shown when it is not zero: 0x00FF8000 gives "FF8000" and 0x80FF8000 gives
// "80FF8000". Both are forms that a colour argument accepts.
std::string ColorText(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  char text[16];
  snprintf(text, sizeof text, (v >> 24) != 0 ? "%08lX" : "%06lX", static_cast<unsigned long>(v));
  return text;
}

// The stand-in picture the instance holds, converted by MakePicture, for writing to path.
int SaveMacPictPicture(Context& c, ObjectRef instance, PictureRef made, const std::string& path) {
  // A nil picture has two causes, and the PicHandle property separates them: zero means the
  // instance was never given a picture, anything else that the conversion of the one it holds
  // failed.
  if (made == nullptr) {
    const bool holds = testhost::GetProperty(instance, "PicHandle") != 0;
    return Fail(c, kStatusPluginFailed,
                std::string("the plug-in's MakePicture gave nil: ") +
                    (holds ? "the stand-in's conversion gave no DIB" : "the MacPictKPX holds no picture"));
  }
  if (int status = SavePicture(c, made, path)) return status;
  // The prefix is added after SavePicture has returned, so that it stands in front of the summary
  // in place for the saved file.
  c.outSummary = "the QuickTime stand-in's picture, through MakePicture: " + c.outSummary;
  return kStatusOk;
}

}  // namespace

void ShowQuickDrawCalls(Context& c) {
  if (!c.quickdraw || !c.quickdraw->open()) return;
  const std::vector<std::string> calls = c.quickdraw->Calls();
  c.console->out += "the QuickTime stand-in's log of the QuickDraw calls the plug-in made:";
  if (calls.empty()) c.console->out += " none";
  c.console->out += "\n";
  for (const std::string& call : calls) c.console->out += "  " + call + "\n";
}

int FindTarget(Context& c, const std::string& owner, const std::string& name, Target* target) {
  *target = Target();
  // The owner is matched in any case, but a property's name must match exactly. The class loop
  // does not stop at a hit, so with several registrations of one class name the last one is taken.
  if (Lower(owner) == "global") {
    target->owner = "global";
    target->method = testhost::FindMethod(nullptr, name.c_str());
  } else {
    for (const testhost::RegistrationCall& call : testhost::Registrations()) {
      if ((call.kind == testhost::RegistrationCall::Class ||
           call.kind == testhost::RegistrationCall::Extension) &&
          Lower(call.definition->className) == Lower(owner))
        target->definition = call.definition;
    }
    if (target->definition == nullptr) {
      return Fail(
          c, kStatusUsage,
          "no class \"" + owner + "\"; the classes are global, PaletteKPX, graphics, Picture and MacPictKPX");
    }
    // The registered spelling replaces what was typed. CallTarget compares the owner with
    // "MacPictKPX" exactly, so "macpictkpx" on the command line works because of this line.
    target->owner = target->definition->className;
    target->method = testhost::FindMethod(target->owner.c_str(), name.c_str());
    // Properties are looked at when no method has the name, so a method wins over a property of
    // the same name.
    for (uint32_t i = 0; target->method == nullptr && i < target->definition->propertyCount; ++i) {
      if (name == target->definition->properties[i].name)
        target->property = &target->definition->properties[i];
    }
  }
  if (target->method == nullptr && target->property == nullptr) {
    std::string names;
    auto add = [&names](const char* declaration) {
      const std::string d = declaration;
      // The text is cut at its first "(" or blank, which leaves a method's name without its
      // parameters; text with neither is kept whole.
      names += (names.empty() ? "" : " ") + d.substr(0, d.find_first_of("( "));
    };
    for (const testhost::RegistrationCall& call : testhost::Registrations()) {
      if (call.kind == testhost::RegistrationCall::Method && target->definition == nullptr)
        add(call.method->declaration);
      if (call.kind != testhost::RegistrationCall::Method &&
          call.kind != testhost::RegistrationCall::Version && call.definition == target->definition) {
        for (uint32_t i = 0; i < call.definition->propertyCount; ++i)
          add(call.definition->properties[i].name);
        for (uint32_t i = 0; i < call.definition->methodCount; ++i)
          add(call.definition->methods[i].declaration);
      }
    }
    return Fail(c, kStatusUsage,
                "no declaration \"" + name + "\" in " + target->owner + "; its names: " + names);
  }
  // A property takes a single argument, its object. The typed value of --set is not counted among
  // the types, because CallTarget receives it separately.
  if (target->property != nullptr) {
    target->name = target->property->name;
    target->types.push_back(Lower(target->owner));
    target->names.push_back("");
    target->result = Lower(target->property->typeName);
    return kStatusOk;
  }
  testhost::Declaration declaration;
  if (!testhost::ParseDeclaration(target->method->declaration, &declaration))
    return Fail(c, kStatusFailed,
                std::string("cannot read the declaration \"") + target->method->declaration + "\"");
  target->name = declaration.name;
  // The object goes in front of the declared parameters, so a class method with two parameters has
  // three types and a global method with two has two. ParseSequence counts on this when it
  // subtracts one.
  if (target->definition != nullptr) {
    target->types.push_back(Lower(target->owner));
    target->names.push_back("");
  }
  for (size_t i = 0; i < declaration.parameters.size(); ++i) {
    target->types.push_back(Lower(declaration.parameters[i]));
    target->names.push_back(declaration.parameterNames[i]);
  }
  target->result = Lower(declaration.result);
  return kStatusOk;
}

std::string CallSynopsis(const Target& target, bool assigning) {
  std::string line =
      "kpx call " + std::string(assigning ? "--set VALUE " : "") + target.owner + " " + target.name;
  for (size_t i = 0; i < target.types.size(); ++i)
    line += " " + ArgumentWord(target.names[i], target.types[i]);
  const Outputs outputs = OutputsOf(target, assigning);
  if (outputs == Outputs::kRequired) line += " OUT";
  if (outputs == Outputs::kOptional) line += " [OUT]";
  return line;
}

Outputs OutputsOf(const Target& target, bool assigning) {
  const std::string first = target.types.empty() ? std::string() : target.types[0];
  const bool answer = !assigning && target.property == nullptr;
  // This covers a global copy whose first parameter is a picture as well as a method on the object
  // itself. A boolean result still requires OUT, since it tells how the effect went and is not its
  // product; a picture method that gives an integer falls through to kNone.
  if (target.property == nullptr && (first == "picture" || first == "graphics") &&
      (assigning || target.result.empty() || target.result == "boolean"))
    return Outputs::kRequired;
  // Reading or assigning a property of a MacPictKPX counts here too, as its picture can be made
  // afterwards whatever the call was.
  if (first == "macpictkpx" || (answer && (target.result == "picture" || target.result == "string")))
    return Outputs::kOptional;
  return Outputs::kNone;
}

int CallTarget(Context& c, const Target& target, const std::vector<std::string>& values,
               const std::string* assigned, const std::string& out, bool writeMacPict,
               const SharedObject* shared) {
  const bool assigning = assigned != nullptr;
  // RunCall makes the same test before it counts arguments; it is needed here as well because a
  // "NAME=VALUE" of a sequence arrives without passing through RunCall.
  if (assigning && target.property == nullptr && target.method->setter == nullptr)
    return Fail(c, kStatusUsage, target.owner + " " + target.name + " cannot be assigned to (--set)");
  CallObjects objects;
  std::vector<CallValue> arguments;
  // The shared object becomes argument 0, so the loop below starts at 1 and the empty first entry
  // of values is never read. Without a shared object it starts at 0, and values must hold at least
  // one text for each type.
  if (shared != nullptr) {
    arguments.push_back(shared->value);
    objects.changed = shared->changed;
    objects.macpict = shared->macpict;
    if (shared->macpict != nullptr) objects.instances.push_back(shared->macpict);
  }
  for (size_t i = arguments.size(); i < target.types.size(); ++i) {
    CallValue value;
    const std::string& type = target.types[i];
    if (int status = MakeValue(c, type, Named(ArgumentWord(target.names[i], type)), values[i], i == 0,
                               &objects, &value))
      return status;
    arguments.push_back(value);
  }
  std::string label = target.name;
  std::string& text = c.console->out;
  if (target.property != nullptr) {
    ObjectRef instance = static_cast<ObjectRef>(arguments[0].r);
    if (assigning) {
      int32_t v = 0;
      if (!ParseInt(*assigned, &v))
        return Fail(c, kStatusUsage, "--set takes an integer, not \"" + *assigned + "\"");
      testhost::SetProperty(instance, target.name.c_str(), v);
      text += target.name + " assigned " + *assigned + "; ";
    }
    // The property is read back after an assignment, so the line shows what the instance now gives
    // and not just the text that was typed.
    text += target.name + " is " +
            IntegerText(target.name, ClampInteger(testhost::GetProperty(instance, target.name.c_str()))) +
            "\n";
  } else {
    // The kind tells CallDeclared how to read the result. Pictures, strings, palettes and other
    // objects all stay references; floating-point results are refused here, before the call can
    // have any effect.
    CallValue::Kind kind = CallValue::kRef;
    if (target.result == "integer" || target.result == "color") kind = CallValue::kInt;
    if (target.result == "boolean") kind = CallValue::kBool;
    if (target.result == "double" || target.result == "single")
      return Fail(c, kStatusUsage, "kpx cannot read a result of type " + target.result);
    if (assigning) {
      CallValue value;
      if (int status = MakeValue(c, target.result, "VALUE", *assigned, false, &objects, &value))
        return status;
      // The setter takes the same arguments as the getter with the new value last. The value goes
      // into a copy because the getter below is called with the unextended list.
      std::vector<CallValue> withValue = arguments;
      withValue.push_back(value);
      uintptr_t ignored = 0;
      if (!CallDeclared(target.method, true, withValue, false, kind, &ignored))
        return Fail(c, kStatusFailed, "the host refused the call: " + testhost::Errors().back());
      if (shared != nullptr) {
        // In a sequence the assignment alone is made, as a program makes it.
        text += target.name + " assigned " + *assigned + "\n";
        return kStatusOk;
      }
      text += target.name + " assigned " + *assigned + "; it now gives ";
    } else {
      text += target.name + " gave ";
    }
    uintptr_t answer = 0;
    if (!CallDeclared(target.method, false, arguments, !target.result.empty(), kind, &answer))
      return Fail(c, kStatusFailed, "the host refused the call: " + testhost::Errors().back());
    // The same raw answer is prepared as a number and as a reference; the declared result type
    // decides which of the two is used.
    const int32_t number = ClampInteger(static_cast<HostInteger>(answer));
    void* ref = reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
    const std::string& r = target.result;
    if (r.empty()) {
      // A method without a result has already had " gave " written after its name, so those six
      // characters are taken back: "Blur gave " becomes "Blur returned". An assignment cannot
      // arrive here with an empty result, as MakeValue has refused to make its value.
      text.erase(text.size() - std::string(" gave ").size());
      text += " returned\n";
    } else if (r == "integer") {
      text += IntegerText(target.name, number) + "\n";
    } else if (r == "color") {
      text += ColorText(number) + "\n";
    } else if (r == "boolean") {
      text += std::string(answer != 0 ? "true" : "false") + "\n";
    } else if (r == "picture") {
      c.session.Keep(static_cast<PictureRef>(ref));
      if (ref == nullptr) {
        text += "nil\n";
        // A nil picture is an ordinary answer when it is just being shown; it becomes a failure
        // when a file was asked for, because there is nothing to put in it.
        if (!out.empty()) return Nil(c, target.name.c_str());
      } else {
        const testhost::PictureInfo info = testhost::Describe(static_cast<PictureRef>(ref));
        text += "a picture of " + std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
                std::to_string(info.depth) + "-bit\n";
        if (!out.empty() && target.owner == "MacPictKPX") {
          if (int status = SaveMacPictPicture(c, objects.macpict, static_cast<PictureRef>(ref), out))
            return status;
        } else if (!out.empty()) {
          if (int status = SavePicture(c, static_cast<PictureRef>(ref), out)) return status;
        }
      }
    } else if (r == "palettekpx") {
      c.session.Keep(static_cast<ObjectRef>(ref));
      text += PaletteText(static_cast<ObjectRef>(ref)) + "\n";
    } else if (r == "memoryblock") {
      c.session.Keep(static_cast<ObjectRef>(ref));
      text += MemoryBlockText(static_cast<MemoryBlockRef>(ref), objects.instances) + "\n";
    } else if (r == "string") {
      c.session.Keep(static_cast<StringRef>(ref));
      if (ref == nullptr) {
        text += "nil\n";
      } else {
        const std::string bytes = testhost::StringBytes(static_cast<StringRef>(ref));
        const size_t shown = bytes.size() < kShownBytes ? bytes.size() : kShownBytes;
        text += "a string of " + std::to_string(bytes.size()) + " bytes; the first " + std::to_string(shown) +
                ": " + HexBytes(reinterpret_cast<const uint8_t*>(bytes.data()), shown) + "\n";
        if (!out.empty()) {
          // Nothing is written at this point: the path, the bytes and the summary are left in the
          // context.
          c.outPath = out;
          c.outBytes.assign(bytes.begin(), bytes.end());
          c.outSummary = "the string's " + std::to_string(bytes.size()) + " bytes";
        }
      }
    } else {
      c.session.Keep(static_cast<ObjectRef>(ref));
      text += ref == nullptr ? "nil\n" : "an object of type " + r + "\n";
    }
  }
  // In-place effects: the changed picture, or the MacPictKPX's picture made after the call.
  const Outputs outputs = OutputsOf(target, assigning);
  // A call that requires OUT gives a picture result only with --set, and the getter's picture was
  // then saved to out above, so the changed picture must not replace it. A boolean answer of false
  // does not stop the saving.
  if (outputs == Outputs::kRequired && target.result != "picture" && !out.empty()) {
    if (objects.changedIsNil) {
      text += "the picture was nil: nothing to write\n";
    } else if (int status = SavePicture(c, objects.changed, out)) {
      return status;
    }
  }
  // Skipped when the call itself answered with a picture, which has been saved already, and in a
  // sequence, where writeMacPict is false and RunQuickDraw makes the picture once at the end.
  if (objects.macpict != nullptr && writeMacPict && !out.empty() &&
      !(target.result == "picture" && !assigning)) {
    PictureRef made =
        c.session.Keep(testhost::Invoke<PictureRef>("MacPictKPX", "MakePicture", objects.macpict));
    if (int status = SaveMacPictPicture(c, objects.macpict, made, out)) return status;
  }
  // Printed last, so that the log also holds what the MakePicture call just above caused.
  if (objects.macpict != nullptr && writeMacPict) ShowQuickDrawCalls(c);
  return kStatusOk;
}

int RunCall(Context& c) {
  if (int status = OpenHost(c)) return status;
  Target target;
  if (int status = FindTarget(c, c.args[0], c.args[1], &target)) return status;
  auto set = c.options.find("set");
  const std::string* assigned = set == c.options.end() ? nullptr : &set->second;
  // Tested before the arguments are counted, so that the user learns the declaration cannot be
  // assigned instead of getting a usage line for it.
  if (assigned != nullptr && target.property == nullptr && target.method->setter == nullptr)
    return Fail(c, kStatusUsage, target.owner + " " + target.name + " cannot be assigned to (--set)");
  const std::vector<std::string> rest(c.args.begin() + 2, c.args.end());
  const size_t declared = target.types.size();
  const Outputs outputs = OutputsOf(target, assigned != nullptr);
  // With three types, a required OUT means exactly four texts, an optional one three or four, and
  // no output exactly three.
  const bool fits = rest.size() == declared + (outputs == Outputs::kRequired ? 1 : 0) ||
                    (outputs == Outputs::kOptional && rest.size() == declared + 1);
  if (!fits) return Fail(c, kStatusUsage, "usage: " + CallSynopsis(target, assigned != nullptr));
  // OUT stays at the end of rest as well; CallTarget reads one text for each type, so it never
  // takes the extra one for an argument.
  const std::string out = rest.size() > declared ? rest.back() : std::string();
  return CallTarget(c, target, rest, assigned, out, true);
}

namespace {

// One call of a sequence: its declaration, the argument texts after the shared object (which
// takes the first place, left empty), and the value assigned by "NAME=VALUE".
struct SequencedCall {
  Target target;
  std::vector<std::string> values;
  bool assigning = false;
  std::string assigned;
};

bool Declares(const std::string& owner, const std::string& name) {
  // FindTarget would report an unknown name too, but this check comes first so that the message
  // can explain how a sequence is written.
  if (testhost::FindMethod(owner.c_str(), name.c_str()) != nullptr) return true;
  const ClassDefinition* definition = testhost::FindClass(owner.c_str());
  for (uint32_t i = 0; definition != nullptr && i < definition->propertyCount; ++i)
    if (name == definition->properties[i].name) return true;
  return false;
}

// NAME ARGS... NAME=VALUE ARGS... : each name of a declaration of owner takes the arguments its
// declaration has after the object.
int ParseSequence(Context& c, const std::string& owner, const std::vector<std::string>& tokens,
                  std::vector<SequencedCall>* calls) {
  // The step is made at the end of the body: a name at index 0 with two arguments puts the next
  // name at index 3. An argument is therefore never mistaken for a name, even when it is spelled
  // like one.
  for (size_t at = 0; at < tokens.size();) {
    SequencedCall call;
    std::string name = tokens[at];
    const size_t equals = name.find('=');
    // The first "=" splits the token, so "Width=200" gives the name "Width" and the value "200",
    // and a value may itself contain "=".
    if (equals != std::string::npos) {
      call.assigning = true;
      call.assigned = name.substr(equals + 1);
      name.erase(equals);
    }
    if (!Declares(owner, name)) {
      return Fail(c, kStatusUsage,
                  "\"" + tokens[at] + "\" is no " + owner +
                      " declaration; each call is NAME ARGUMENTS... or NAME=VALUE");
    }
    if (int status = FindTarget(c, owner, name, &call.target)) return status;
    if (name == "MakePicture") return Fail(c, kStatusUsage, "MakePicture comes last by itself: leave it out");
    // The object is shared and not typed, hence one less than the types. This relies on owner
    // being a class or extension; a global method without parameters has no types, and the
    // subtraction would wrap.
    const size_t needed = call.target.types.size() - 1;
    if (tokens.size() - at - 1 < needed) {
      return Fail(c, kStatusUsage,
                  "\"" + tokens[at] + "\" needs " + std::to_string(needed) +
                      " arguments: " + CallSynopsis(call.target, call.assigning));
    }
    // An empty text holds the object's place, so that values and types keep the same indexes in
    // CallTarget.
    call.values.push_back(std::string());
    call.values.insert(call.values.end(), tokens.begin() + long(at + 1),
                       tokens.begin() + long(at + 1 + needed));
    at += 1 + needed;
    calls->push_back(call);
  }
  return kStatusOk;
}

int RunSequence(Context& c, const std::vector<SequencedCall>& calls, const SharedObject& shared) {
  for (const SequencedCall& call : calls) {
    // Each call shows its own answer but gets no output path, and the first failure ends the
    // sequence. Effects build up because every call works on the same shared object.
    if (int status = CallTarget(c, call.target, call.values, call.assigning ? &call.assigned : nullptr,
                                std::string(), false, &shared))
      return status;
  }
  return kStatusOk;
}

// A batch line's words: separated by blanks, a double-quoted run taken whole.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char ch : line) {
    // Quotes are dropped and can open in the middle of a word: a"b c"d is the one word ab cd, and
    // "" is an empty word. A quote left open runs to the end of the line, and a backslash is an
    // ordinary character, so Windows paths need no doubling.
    if (ch == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((ch == ' ' || ch == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += ch;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

int RunDraw(Context& c) {
  if (int status = OpenHost(c)) return status;
  std::vector<SequencedCall> calls;
  const std::vector<std::string> tokens(c.args.begin() + 2, c.args.end());
  // The whole sequence is parsed before the picture is loaded, so a misspelled name or a missing
  // argument stops it before any drawing is done.
  if (int status = ParseSequence(c, "graphics", tokens, &calls)) return status;
  SharedObject shared;
  if (int status = LoadPicture(c, c.args[0], &shared.changed)) return status;
  shared.value.kind = CallValue::kRef;
  shared.value.r = testhost::PictureGraphics(shared.changed);
  // A failed call returns here, so a half-drawn picture is not saved.
  if (int status = RunSequence(c, calls, shared)) return status;
  return SavePicture(c, shared.changed, c.args[1]);
}

int RunQuickDraw(Context& c) {
  if (int status = OpenHost(c)) return status;
  std::vector<SequencedCall> calls;
  const std::vector<std::string> tokens(c.args.begin() + 2, c.args.end());
  if (int status = ParseSequence(c, "MacPictKPX", tokens, &calls)) return status;
  SharedObject shared;
  if (int status = MakeMacPict(c, c.args[0], &shared.macpict)) return status;
  shared.value.kind = CallValue::kRef;
  shared.value.r = shared.macpict;
  if (int status = RunSequence(c, calls, shared)) return status;
  PictureRef made = c.session.Keep(testhost::Invoke<PictureRef>("MacPictKPX", "MakePicture", shared.macpict));
  // The status is held back so that the log is shown even when no picture came out or it could not
  // be saved, which is when the log helps most.
  const int status = SaveMacPictPicture(c, shared.macpict, made, c.args[1]);
  ShowQuickDrawCalls(c);
  return status;
}

int RunBatch(Context& c) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(c.args[0], &bytes, &error)) return FileFail(c, c.args[0], error);
  const std::string text(bytes.begin(), bytes.end());
  // first keeps the status of the earliest line that failed and becomes the status of the whole
  // batch. Later lines still run, and a file with no command lines gives kStatusOk.
  int worked = 0, total = 0, first = kStatusOk;
  size_t at = 0;
  // The number goes up for blank and comment lines too, so the one in an error message matches the
  // line in the file.
  for (int number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    // A last line without a line feed ends at the end of the text; at then moves past the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words = Words(line);
    // An empty quoted first word is no problem here, as index 0 of an empty std::string is the
    // null character. A "#" starts a comment only at the beginning of the first word.
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] == "kpx") words.erase(words.begin());
    ++total;
    std::string shown = "kpx";
    for (const std::string& word : words) shown += " " + word;
    c.console->out += "$ " + shown + "\n";
    // Each line writes to its own console, so that its error text can be given the file name and
    // line number while its normal output joins the batch's.
    Console output;
    int status = kStatusUsage;
    // Refusing nested batches keeps a file that names itself from running without end. The status
    // stays at kStatusUsage, so the line counts as failed.
    if (!words.empty() && words[0] == "batch") output.err = "kpx: a batch does not run batch lines\n";
    else status = c.runLine(words, &output);
    c.console->out += output.out;
    if (status == kStatusOk) {
      ++worked;
      continue;
    }
    if (first == kStatusOk) first = status;
    c.console->out += "(exit status " + std::to_string(status) + ")\n";
    c.console->err += c.args[0] + ":" + std::to_string(number) + ": " + output.err;
  }
  c.console->out += "batch: " + std::to_string(worked) + " of " + std::to_string(total) + " lines worked\n";
  return first;
}
