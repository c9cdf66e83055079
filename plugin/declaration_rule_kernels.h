// The declaration of a global copy of an extension method: the object becomes the first parameter.
//   "Invert(left as integer) as boolean"  ->  "Invert(o as Picture, left as integer) as boolean"
//   "Rotate90 as picture"                 ->  "Rotate90(o as Picture) as picture"
//   "PaintDesktop"                        ->  "PaintDesktop(o as graphics)"
#ifndef KPX_PLUGIN_DECLARATION_RULE_KERNELS_H
#define KPX_PLUGIN_DECLARATION_RULE_KERNELS_H

#include <stddef.h>

// Bytes the caller allocates for the copy: the declaration, the class name and room to spare.
size_t CopyDeclarationBufferSize(const char* declaration, const char* className);
// Writes the copy's declaration, NUL-terminated, into out (capacity bytes, at least
// CopyDeclarationBufferSize). Returns the length written, without the terminator.
size_t BuildCopyDeclaration(const char* declaration, const char* className, char* out, size_t capacity);

#endif
