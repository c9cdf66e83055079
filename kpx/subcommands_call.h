// Registered declarations called by class and name, with arguments written as text: `kpx call`,
// and the subcommands built on it.
#ifndef KPX_KPX_SUBCOMMANDS_CALL_H
#define KPX_KPX_SUBCOMMANDS_CALL_H

#include <string>
#include <vector>

#include "kpx/session.h"
#include "kpx/session_declared_call.h"

// A declaration as kpx calls it: a method (of a class, an extension or the global methods) or a
// property of a class, with its parameters' declared types in lower case, the object first.
struct Target {
  std::string owner;                            // the class as registered, or "global"
  const ClassDefinition* definition = nullptr;  // the class or extension; null for a global
  const MethodDefinition* method = nullptr;     // null for a property
  const PropertyDefinition* property = nullptr;
  std::string name;
  std::vector<std::string> types;
  std::vector<std::string> names;  // the parameters' names; empty for the object
  std::string result;              // the declared result type in lower case; empty for none
};

// The declaration named; owner is "global" or a class name (any case). A usage failure listing
// the names there are when there is none of that name.
int FindTarget(Context& c, const std::string& owner, const std::string& name, Target* target);

// Whether a call writes a file: an in-place effect on a picture or its graphics needs OUT; a
// picture or string result, and a MacPictKPX call (its picture made after it), take one.
enum class Outputs { kNone, kRequired, kOptional };
Outputs OutputsOf(const Target& target, bool assigning);
// "kpx call Picture Rotate PICTURE-FILE ANGLE BACKGROUND(RRGGBB) OUT".
std::string CallSynopsis(const Target& target, bool assigning);

// The object a sequence of calls shares, made once: its value, and the picture it changes or
// the MacPictKPX it is.
struct SharedObject {
  CallValue value;
  PictureRef changed = nullptr;
  ObjectRef macpict = nullptr;
};

// Makes the arguments from values (one per declared parameter, the object first, unless shared
// gives it), calls the declaration (its setter with *assigned when given, then the getter) and
// shows the answer. A picture result, or the picture an in-place effect changed, is saved to out
// when out is not empty; for a MacPictKPX, writeMacPict also makes its picture there and prints
// the stand-in's log.
int CallTarget(Context& c, const Target& target, const std::vector<std::string>& values,
               const std::string* assigned, const std::string& out, bool writeMacPict,
               const SharedObject* shared = nullptr);
// The stand-in's log of the QuickDraw calls the plug-in made, labelled as the stand-in's.
void ShowQuickDrawCalls(Context& c);

int RunCall(Context& c);
// Graphics methods in sequence on the graphics of one picture.
int RunDraw(Context& c);
// MacPictKPX methods in sequence on one instance, then its MakePicture.
int RunQuickDraw(Context& c);
// A file of kpx command lines, run one after another in this process.
int RunBatch(Context& c);
#endif
