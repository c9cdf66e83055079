// The declaration rule on arbitrary declarations and class names. The copy is built into a heap
// block of exactly the size the rule asks for (the sanitizers see any write outside it); it must
// be NUL-terminated, as long as the result says, no longer than declaration + class name + 7
// characters, and the object parameter inserted as the rule says. Into a smaller buffer the copy is
// cut short, still terminated, never written past the buffer.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "plugin/declaration_rule_kernels.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

// The rule, written out once more on std::string.
std::string Expected(const std::string& declaration, const std::string& className) {
  size_t at = declaration.find('(');
  if (at != std::string::npos)
    return declaration.substr(0, at + 1) + "o as " + className + ", " + declaration.substr(at + 1);
  at = declaration.find(' ');
  if (at != std::string::npos)
    return declaration.substr(0, at) + "(o as " + className + ") " + declaration.substr(at + 1);
  return declaration + "(o as " + className + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // c_str() ends each at its first NUL, as the plug-in's texts end.
  const std::string className = input.ConsumeRandomLengthString(40).c_str();
  const size_t shortBy = input.ConsumeIntegral<uint8_t>();
  const std::string declaration = input.ConsumeRemainingBytesAsString().c_str();

  const size_t capacity = CopyDeclarationBufferSize(declaration.c_str(), className.c_str());
  Check(capacity == declaration.size() + className.size() + 20);
  std::unique_ptr<char[]> out(new char[capacity]);
  const size_t length = BuildCopyDeclaration(declaration.c_str(), className.c_str(), out.get(), capacity);
  const std::string expected = Expected(declaration, className);
  Check(length == strlen(out.get()));
  Check(length + 1 <= declaration.size() + className.size() + 8);
  Check(expected == out.get());

  // A buffer too small: the copy is the expected text cut to capacity - 1 characters.
  const size_t small = shortBy % (capacity + 1);
  std::unique_ptr<char[]> cut(new char[small == 0 ? 1 : small]);
  cut[0] = '#';  // a buffer of no bytes: not even a terminator may be written
  const size_t cutLength = BuildCopyDeclaration(declaration.c_str(), className.c_str(), cut.get(), small);
  if (small == 0) {
    Check(cutLength == 0 && cut[0] == '#');
  } else {
    Check(cutLength == strlen(cut.get()));
    Check(cutLength == (expected.size() < small ? expected.size() : small - 1));
    Check(expected.compare(0, cutLength, cut.get()) == 0);
  }
  return 0;
}
