// A soak: every registered method, setters and global copies included, called over and over with
// random valid arguments from a pool of live objects (pictures of every depth, row order and kind,
// their graphics objects, strings, palettes, QuickDraw pictures through the stand-in). Every call
// gives back what it took: after each one the host knows of no Windows object, lock or block of
// the plug-in's and has recorded no error, the heaps are whole, and at the end the ledger
// balances. The process's private bytes are taken after a warm-up and after the measured run,
// and the run prints its figures. KPX_SOAK_SEED replays another seed, KPX_SOAK_CALLS runs longer.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "support/any_method.h"
#include "support/picture_string_bytes.h"
#include "support/process_checks.h"
#include "support/quicktime_fixture.h"

namespace {

using any_method::Entry;
using any_method::Outcome;
using any_method::Value;

constexpr int kWarmUpCalls = 3000;
constexpr int kMeasuredCalls = 10000;  // at least; KPX_SOAK_CALLS may ask for more
// Growth of the private bytes over the measured run beyond which something is kept per call:
// 10,000 calls leaking even 400 bytes each would pass it.
constexpr uint64_t kGrowthBound = 4u << 20;

class SoakTest : public quicktime_test::QuickTimeTest {
 protected:
  void SetUp() override {
    QuickTimeTest::SetUp();
    if (HasFatalFailure()) return;
    const char* seed = getenv("KPX_SOAK_SEED");
    seed_ = seed != nullptr ? static_cast<uint32_t>(strtoul(seed, nullptr, 10)) : 20240808u;
    const char* calls = getenv("KPX_SOAK_CALLS");
    measured_ = std::max(kMeasuredCalls, calls != nullptr ? atoi(calls) : 0);
    random_.seed(seed_);

    const int32_t depths[] = {1, 4, 8, 16, 24, 32};
    const struct { int32_t width, height; } sizes[] = {{1, 1}, {7, 5}, {13, 9}, {4, 11}};
    for (int32_t depth : depths)
      for (const auto& size : sizes) {
        auto order = (depth + size.width) % 2 ? testhost::RowOrder::TopDown : testhost::RowOrder::BottomUp;
        PictureRef picture = Keep(testhost::NewPicture(size.width, size.height, depth, order));
        std::vector<uint8_t> bytes = testhost::ReadRowBytes(picture);
        for (size_t i = 0; i < bytes.size(); ++i)
          bytes[i] = static_cast<uint8_t>(i * 37 + static_cast<size_t>(depth));
        testhost::WriteRowBytes(picture, bytes);
        pictures_.push_back(picture);
      }
    pictures_.push_back(Keep(testhost::NewForeignPicture(6, 4, 32, 2)));
    pictures_.push_back(Keep(testhost::NewForeignPicture(3, 5, 8, 0)));
    for (size_t i = 0; i < pictures_.size(); i += 5)
      graphics_.push_back(testhost::PictureGraphics(pictures_[i]));

    for (const auto& size : sizes) {
      const std::vector<uint8_t> bytes =
          PictureStringBytes(size.width, size.height, 31, static_cast<uint32_t>(size.height));
      strings_.push_back(Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size()))));
    }
    std::vector<uint8_t> malformed = PictureStringBytes(3, 3, 31, 1);
    malformed[5] ^= 1;  // a total length that does not match
    strings_.push_back(Keep(testhost::NewString(malformed.data(), static_cast<int32_t>(malformed.size()))));
    strings_.push_back(Keep(testhost::NewString("Hello, QuickDraw", 16)));
    strings_.push_back(Keep(testhost::NewString("", 0)));

    for (int i = 0; i < 4; ++i) palettes_.push_back(Keep(testhost::NewInstance("PaletteKPX")));
    for (int i = 0; i < 3; ++i) macpicts_.push_back(Keep(testhost::NewInstance("MacPictKPX")));
    catalogue_ = any_method::Catalogue();
    calls_.assign(catalogue_.size(), 0);
  }

  template <typename T>
  T Pick(const std::vector<T>& from, int nilPercent) {
    if (Percent() < nilPercent) return nullptr;
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
  }
  int Percent() { return std::uniform_int_distribution<int>(0, 99)(random_); }
  int32_t Between(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random_);
  }

  // An integer for the parameter at `index` of the method: sizes of new pictures stay small, so
  // that no call asks the host for more than a few kilobytes; anything else now and then takes any
  // 32-bit value.
  int32_t IntegerFor(const Entry& e, size_t index) {
    const bool makesPicture = e.name == "NewColorPicture" || e.name == "NewGrayPicture" ||
                              (e.name == "NewPicture" && e.className != nullptr);
    if (makesPicture) {
      const size_t first = e.className != nullptr ? 1 : 0;
      if (index - first == 2) {
        const int32_t depths[] = {0, 1, 2, 4, 7, 8, 16, 24, 32, 33};
        return depths[Between(0, 9)];
      }
      return Between(-2, 40);
    }
    if (e.name == "ScreenshotRect") return index < 2 ? Between(-100, 900) : Between(-10, 120);
    if (Percent() < 3) return static_cast<int32_t>(random_());
    if (e.name == "NewPalette") return Between(-5, 300);
    return Between(-20, 60);
  }

  double Angle() {
    switch (Between(0, 3)) {
      case 0: return 90.0 * Between(-8, 8);
      case 1: return std::uniform_real_distribution<double>(0, 1)(random_);
      default: return std::uniform_real_distribution<double>(-720, 720)(random_);
    }
  }

  // A MacPictKPX instance holds a small QuickDraw picture, now and then none.
  ObjectRef MacPict() {
    ObjectRef instance = Pick(macpicts_, 0);
    if (testhost::GetProperty(instance, "PicHandle") == 0 && Percent() < 80) {
      void* picture = standin_.NewPicture(0, 0, static_cast<int16_t>(Between(0, 12)),
                                          static_cast<int16_t>(Between(0, 12)));
      testhost::SetProperty(instance, "PicHandle", reinterpret_cast<HostInteger>(picture));
    }
    return instance;
  }

  Value ValueFor(const Entry& e, size_t k) {
    const std::string& type = e.parameters[k];
    const bool self = k == 0 && e.className != nullptr;
    Value v;
    if (type == "integer") {
      v.i = IntegerFor(e, k);
    } else if (type == "color") {
      v.i = static_cast<int32_t>(random_());
    } else if (type == "boolean") {
      v.b = Percent() < 50;
    } else if (type == "double") {
      v.d = Angle();
    } else if (type == "picture") {
      v.r = Pick(pictures_, self ? 0 : 5);
    } else if (type == "graphics") {
      v.r = Pick(graphics_, self ? 0 : 5);
    } else if (type == "string") {
      v.r = Pick(strings_, 5);
    } else if (type == "palettekpx") {
      v.r = Pick(palettes_, self ? 0 : 20);
      // Any count the host may hold, now and then far outside the table.
      if (self)
        testhost::SetProperty(v.r, "Count",
                              Percent() < 90 ? Between(-3, 260) : static_cast<int32_t>(random_()));
    } else if (type == "macpictkpx") {
      v.r = MacPict();
    }
    return v;
  }

  std::vector<Value> Arguments(const Entry& e) {
    std::vector<Value> values;
    for (size_t k = 0; k < e.parameters.size(); ++k) values.push_back(ValueFor(e, k));
    return values;
  }

  // One call of a random entry; false, with a failure, when it left anything behind.
  bool CallOne() {
    const size_t which = std::uniform_int_distribution<size_t>(0, catalogue_.size() - 1)(random_);
    const Entry& e = catalogue_[which];
    const std::vector<Value> values = Arguments(e);
    const size_t errorsBefore = testhost::Errors().size();
    const Outcome out = any_method::Call(e, values);
    ++calls_[which];
    if (out.ref != nullptr) testhost::Release(out.ref);
    if (e.name == "MakeHBITMAP" && out.value != 0)
      DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(out.value)));
    if (testhost::Errors().size() != errorsBefore) {
      ADD_FAILURE() << any_method::Title(e) << ": " << testhost::Errors().back() << " (seed " << seed_ << ")";
      return false;
    }
    return true;
  }

  // What the host knows to be held apart from the pool's own objects: the plug-in's Windows
  // objects, locks and blocks, description locks, objects that are not the pool's.
  std::string HeldBeyondThePool() {
    std::string held;
    int live = 0;
    for (const std::string& line : LedgerLines()) {
      if (line.rfind("live ", 0) == 0) ++live;
      else held += line + "\n";
    }
    const size_t pool = pictures_.size() + strings_.size() + palettes_.size() + macpicts_.size();
    if (static_cast<size_t>(live) != pool)
      held += std::to_string(live) + " live objects for a pool of " + std::to_string(pool) + "\n";
    return held;
  }

  // Calls in the run, with the checks every 250 calls; false at the first problem.
  bool Run(int count) {
    for (int i = 1; i <= count; ++i) {
      if (!CallOne()) return false;
      if (i % 250 != 0) continue;
      testhost::ClearCallLog();
      standin_.ClearCalls();
      const std::string held = HeldBeyondThePool();
      if (!held.empty() || !process_checks::HeapsValid()) {
        ADD_FAILURE() << "after call " << i << " (seed " << seed_
                      << "): " << (held.empty() ? "a heap is damaged" : held);
        return false;
      }
    }
    return true;
  }

  uint32_t seed_ = 0;
  int measured_ = kMeasuredCalls;
  std::mt19937 random_;
  std::vector<PictureRef> pictures_;
  std::vector<GraphicsRef> graphics_;
  std::vector<StringRef> strings_;
  std::vector<ObjectRef> palettes_;
  std::vector<ObjectRef> macpicts_;
  std::vector<Entry> catalogue_;
  std::vector<int> calls_;
};

TEST_F(SoakTest, TenThousandRandomCallsOfEveryMethodLeaveNothingBehind) {
  ASSERT_GT(catalogue_.size(), 100u);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Run(kWarmUpCalls));
  const uint64_t before = process_checks::PrivateBytes();
  std::fill(calls_.begin(), calls_.end(), 0);
  ASSERT_TRUE(Run(measured_));
  testhost::ClearCallLog();
  standin_.ClearCalls();
  const uint64_t after = process_checks::PrivateBytes();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const auto fewest = std::min_element(calls_.begin(), calls_.end());
  const Entry& rarest = catalogue_[static_cast<size_t>(fewest - calls_.begin())];
  printf(
      "soak: seed %u, %d warm-up calls, then %d calls of %u entries (each called %d to %d times; fewest: %s)\n",
      seed_, kWarmUpCalls, measured_, static_cast<unsigned>(catalogue_.size()), *fewest,
      *std::max_element(calls_.begin(), calls_.end()), any_method::Title(rarest).c_str());
  printf("soak: private bytes %llu before, %llu after (%+lld), %.1f s in all\n",
         static_cast<unsigned long long>(before), static_cast<unsigned long long>(after),
         static_cast<long long>(after) - static_cast<long long>(before), seconds);
  RecordProperty("calls", measured_);
  RecordProperty("private_bytes_before", std::to_string(before));
  RecordProperty("private_bytes_after", std::to_string(after));

  EXPECT_GT(*fewest, 0) << "every entry is called";
  ASSERT_NE(before, 0u) << "the process reports no private bytes";
  EXPECT_LE(after, before + kGrowthBound * static_cast<uint64_t>(measured_ / kMeasuredCalls))
      << "the private bytes grew over the run";
  EXPECT_EQ(HeldBeyondThePool(), "");
}

}  // namespace
