/*
 * Rewrites a method declaration as text so that the object becomes its first parameter, measuring
 * the buffer first and then filling it through a bounded writer.
 */
#include "plugin/declaration_rule_kernels.h"

#include <string.h>

namespace {

struct Writer {
  char* out;
  size_t capacity;
  size_t length;
  void Put(const char* text, size_t count) {
    // Keeps one byte for the terminator: with capacity 10 and length 7, a count of 5 is cut to 2.
    if (length + count >= capacity) count = capacity > length + 1 ? capacity - length - 1 : 0;
    memcpy(out + length, text, count);
    length += count;
  }
  void Put(const char* text) { Put(text, strlen(text)); }
};

}  // namespace

size_t CopyDeclarationBufferSize(const char* declaration, const char* className) {
  // The longest insertion adds 7 characters and the terminator 1, leaving 12 spare.
  return strlen(declaration) + strlen(className) + 20;
}

size_t BuildCopyDeclaration(const char* declaration, const char* className, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  Writer w{out, capacity, 0};
  if (const char* paren = strchr(declaration, '(')) {
    w.Put(declaration, static_cast<size_t>(paren - declaration) + 1);
    w.Put("o as ");
    w.Put(className);
    w.Put(", ");
    w.Put(paren + 1);
  } else if (const char* space = strchr(declaration, ' ')) {
    w.Put(declaration, static_cast<size_t>(space - declaration));
    w.Put("(o as ");
    w.Put(className);
    w.Put(") ");
    w.Put(space + 1);
  } else {
    w.Put(declaration);
    w.Put("(o as ");
    w.Put(className);
    w.Put(")");
  }
  out[w.length] = '\0';
  return w.length;
}
