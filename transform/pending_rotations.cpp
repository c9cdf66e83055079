// Rotations and mirrors not built yet: each gives nil.
#include "transform/picture_methods.h"

// These names are also defined in right_angle.cpp and free_rotation.cpp; only one definition of
// each can be linked into a program.
PictureRef KPX_CDECL PictureRotate90(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureRotate180(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureRotate270(PictureRef) { return nullptr; }
// The angle and background are not read, so even an angle of 0 gives nil.
PictureRef KPX_CDECL PictureRotate(PictureRef, double, HostColor) { return nullptr; }
PictureRef KPX_CDECL PictureVMirror(PictureRef) { return nullptr; }
PictureRef KPX_CDECL PictureHMirror(PictureRef) { return nullptr; }
