// What identifies a release: the version resource of the DLL carries the version of the VERSION
// file, and the DLL built for shipping (bin/ship/, stripped of its symbols) is the same plug-in as
// the DLL that every other test loads.
#include <windows.h>

#include <stdio.h>
#include <winver.h>

#include <string>
#include <vector>

#include "support/numbered_picture.h"
#include "support/plugin_fixture.h"
#include "tests/dll/rotation_support.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

const std::string kBuildDll = ProgramFolder() + "KPXPicturePlugin.dll";
const std::string kShipDll = ProgramFolder() + "ship\\KPXPicturePlugin.dll";

// The first line of the VERSION file at the root of the sources.
std::string VersionFile() {
  std::string path = KPX_SOURCE_DIR "/VERSION";
  if (path[0] == '/') path = "Z:" + path;  // a Unix path, as Wine's Z: drive
  std::string line;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    for (int ch; (ch = fgetc(file)) != EOF && ch != '\n' && ch != '\r';) line += static_cast<char>(ch);
    fclose(file);
  }
  return line;
}

struct VersionNumbers {
  unsigned major = 0, minor = 0, patch = 0;
  bool ok = false;
};
VersionNumbers ParseVersion(const std::string& text) {
  VersionNumbers v;
  char end = 0;
  v.ok = sscanf(text.c_str(), "%u.%u.%u%c", &v.major, &v.minor, &v.patch, &end) == 3;
  return v;
}

// The DLL's version resource as GetFileVersionInfo reads it from the file, without loading it.
struct VersionResource {
  std::vector<char> data;
  VS_FIXEDFILEINFO fixed = {};
  bool ok = false;

  explicit VersionResource(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return;
    data.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return;
    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", &block, &length) || length < sizeof fixed) return;
    fixed = *static_cast<const VS_FIXEDFILEINFO*>(block);
    ok = true;
  }

  // A string of the US English, Unicode table; "(none)" when it is missing.
  std::string String(const char* name) {
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), key.c_str(), &text, &length) || text == nullptr) return "(none)";
    return std::string(static_cast<const char*>(text));
  }
};

class VersionResourceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(VersionResourceTest, CarriesTheVersionOfTheVersionFile) {
  const std::string version = VersionFile();
  const VersionNumbers numbers = ParseVersion(version);
  ASSERT_TRUE(numbers.ok) << "VERSION holds \"" << version << "\"";

  VersionResource resource(GetParam());
  ASSERT_TRUE(resource.ok) << GetParam() << ": no version resource";
  EXPECT_EQ(resource.fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(resource.fixed.dwFileVersionMS, numbers.major << 16 | numbers.minor);
  EXPECT_EQ(resource.fixed.dwFileVersionLS, numbers.patch << 16);
  EXPECT_EQ(resource.fixed.dwProductVersionMS, resource.fixed.dwFileVersionMS);
  EXPECT_EQ(resource.fixed.dwProductVersionLS, resource.fixed.dwFileVersionLS);
  EXPECT_EQ(resource.fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(resource.fixed.dwFileFlags & resource.fixed.dwFileFlagsMask, 0u) << "marked debug or pre-release";

  EXPECT_EQ(resource.String("FileVersion"), version);
  EXPECT_EQ(resource.String("ProductVersion"), version);
  EXPECT_EQ(resource.String("ProductName"), "KPXPicturePlugin");
  EXPECT_EQ(resource.String("OriginalFilename"), "KPXPicturePlugin.dll");
  EXPECT_EQ(resource.String("LegalCopyright"), "Copyright (C) 2026 The KPXPicturePlugin authors");
  EXPECT_EQ(resource.String("CompanyName"), "The KPXPicturePlugin authors");
  const std::string description = resource.String("FileDescription");
  EXPECT_TRUE(description != "(none)" && !description.empty()) << description;
}

std::string DllName(const ::testing::TestParamInfo<std::string>& param) {
  return param.param == kShipDll ? "Shipped" : "Built";
}
INSTANTIATE_TEST_SUITE_P(Dlls, VersionResourceTest, ::testing::Values(kBuildDll, kShipDll), DllName);

// What one DLL does: where it was loaded from, every declaration it registers, and the bytes of a
// free rotation, the method that reaches the most code (quarter turn, shears, blends).
struct Behaviour {
  std::string loadedFrom;
  std::vector<std::string> declarations;
  std::vector<uint8_t> rotated;
  std::string ledger;
};

Behaviour BehaviourOf(const std::string& path) {
  Behaviour behaviour;
  testhost::Reset();
  if (!testhost::LoadPlugin(path.c_str())) return behaviour;
  char loaded[MAX_PATH] = {};
  GetModuleFileNameA(GetModuleHandleA("KPXPicturePlugin.dll"), loaded, MAX_PATH);
  behaviour.loadedFrom = loaded;
  for (const testhost::RegistrationCall& call : testhost::Registrations()) {
    if (call.kind == testhost::RegistrationCall::Method)
      behaviour.declarations.push_back(call.method->declaration);
    if (call.kind == testhost::RegistrationCall::Class ||
        call.kind == testhost::RegistrationCall::Extension) {
      behaviour.declarations.push_back(std::string("class ") + call.definition->className);
      for (uint32_t i = 0; i < call.definition->methodCount; ++i)
        behaviour.declarations.push_back(call.definition->methods[i].declaration);
    }
  }
  PictureRef source = NumberedPicture(37, 23, 32, 7, 3);
  PictureRef turned = rotation_test::Rotate(source, 30.0, 0x00FFFFFF);
  if (turned != nullptr) behaviour.rotated = testhost::ReadRowBytes(turned);
  testhost::Release(turned);
  testhost::Release(source);
  behaviour.ledger = testhost::LedgerProblems();
  testhost::UnloadPlugin();
  return behaviour;
}

TEST(ShippedDll, IsTheBuiltPluginWithoutItsSymbols) {
  const Behaviour built = BehaviourOf(kBuildDll);
  const Behaviour shipped = BehaviourOf(kShipDll);
  ASSERT_FALSE(built.declarations.empty()) << kBuildDll << " did not load";
  ASSERT_FALSE(shipped.declarations.empty()) << kShipDll << " did not load";
  EXPECT_NE(shipped.loadedFrom.find("\\ship\\"), std::string::npos) << shipped.loadedFrom;
  EXPECT_EQ(shipped.declarations, built.declarations);
  ASSERT_FALSE(built.rotated.empty());
  EXPECT_EQ(shipped.rotated, built.rotated);
  EXPECT_EQ(built.ledger, "");
  EXPECT_EQ(shipped.ledger, "");

  // Smaller by its debugging sections, which the build's DLL keeps for the tests' debugger.
  WIN32_FILE_ATTRIBUTE_DATA builtFile = {}, shippedFile = {};
  ASSERT_TRUE(GetFileAttributesExA(kBuildDll.c_str(), GetFileExInfoStandard, &builtFile));
  ASSERT_TRUE(GetFileAttributesExA(kShipDll.c_str(), GetFileExInfoStandard, &shippedFile));
  EXPECT_LT(shippedFile.nFileSizeLow, builtFile.nFileSizeLow / 2);
}

}  // namespace
