// The global copies of extension methods, built with an allocator the test controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/entry_points.h"
#include "plugin/catalogue.h"
#include "testhost/testhost.h"

namespace {

// Counts down to the one call that fails: set to 3, two calls succeed and the third returns null.
// Later calls take it below zero and succeed again, so each round has a single failure.
int gCallsUntilFailure;
// Collects the blocks of every round. They stay allocated until the loop ends, because the
// recorded registrations are still read after RegisterClassExtensionWith returns.
std::vector<void*> gAllocated;

void* FailingAllocator(size_t bytes) {
  if (--gCallsUntilFailure == 0) return nullptr;
  void* block = calloc(1, bytes);
  gAllocated.push_back(block);
  return block;
}

std::vector<std::string> RegisteredMethodDeclarations() {
  std::vector<std::string> declarations;
  for (const auto& call : testhost::Registrations())
    if (call.kind == testhost::RegistrationCall::Method) declarations.push_back(call.method->declaration);
  return declarations;
}

TEST(RegistrationCopies, AFailedAllocationDropsThatCopyAlone) {
  // The expected count of methods - 1 needs every method to be registered when no allocation
  // fails, hence the host version of 5.0 below.
  const auto methods = static_cast<uint32_t>(gPictureExtension.methodCount);
  // Two allocations a copy: its text, then its record. Fail each in turn.
  for (int failAt = 1; failAt <= static_cast<int>(2 * methods); ++failAt) {
    testhost::Reset();
    testhost::SetVersion(5.0);
    SetHostResolver(testhost::Resolver());
    gCallsUntilFailure = failAt;
    RegisterClassExtensionWith(&gPictureExtension, FailingAllocator);

    std::vector<std::string> declarations = RegisteredMethodDeclarations();
    ASSERT_EQ(declarations.size(), methods - 1) << "failing allocation " << failAt;
    // Integer division maps both allocations of a copy to its method: failAt 1 and 2 give index 0,
    // 3 and 4 give index 1.
    const uint32_t dropped = static_cast<uint32_t>(failAt - 1) / 2;
    std::string droppedName = gPictureExtension.methods[dropped].declaration;
    droppedName = droppedName.substr(0, droppedName.find_first_of("( "));
    for (const std::string& declaration : declarations)
      EXPECT_NE(declaration.substr(0, declaration.find('(')), droppedName) << "failing allocation " << failAt;
    // The extension itself must still be registered after its methods, and with the original
    // definition, not a copy.
    const auto& last = testhost::Registrations().back();
    EXPECT_EQ(last.kind, testhost::RegistrationCall::Extension);
    EXPECT_EQ(last.definition, &gPictureExtension);
  }
  for (void* block : gAllocated) free(block);
  gAllocated.clear();
  SetHostResolver(nullptr);
}

TEST(RegistrationCopies, VersionIsAskedAfreshForEachExtension) {
  testhost::Reset();
  testhost::SetVersion(4.9);
  SetHostResolver(testhost::Resolver());
  RegisterClassExtension(&gGraphicsExtension);
  EXPECT_EQ(RegisteredMethodDeclarations().size(), 0u);
  testhost::SetVersion(5.0);
  // No Reset comes before this second call, so the records accumulate. The total equals
  // methodCount only if the call at 4.9 added no methods and this one read the new version.
  RegisterClassExtension(&gGraphicsExtension);
  EXPECT_EQ(RegisteredMethodDeclarations().size(), gGraphicsExtension.methodCount);
  SetHostResolver(nullptr);
}

}  // namespace
