// Handlers called from several threads at once, as a host with preemptive threads calls them:
// the whole catalogue on each thread's own objects and on one shared picture, giving the bytes
// one thread alone gives; the first QuickDraw call raced right after loading, QuickTime.qts
// loaded once and given back; and QuickDraw entered by one thread at a time, each handler's calls
// together and in its thread's order.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/any_method.h"
#include "support/quicktime_fixture.h"

namespace {

using any_method::Entry;
using any_method::Value;

constexpr int kThreads = 8;
// A palette's data: Count, a reserved Integer, 256 colours.
constexpr size_t kPaletteBytes = 2 * sizeof(HostInteger) + 1024;

// Starts every thread's work at the same moment.
class StartLine {
 public:
  void Wait() {
    ready_.fetch_add(1);
    while (ready_.load() < kThreads) SwitchToThread();
  }

 private:
  std::atomic<int> ready_{0};
};

template <typename Work>
void OnEveryThread(Work work) {
  StartLine start;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&start, &work, t] {
      start.Wait();
      work(t);
    });
  for (std::thread& thread : threads) thread.join();
}

uint32_t Fnv(const void* bytes, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
  return hash;
}

std::string PictureDigest(PictureRef picture) {
  if (picture == nullptr) return "nil";
  const testhost::PictureInfo info = testhost::Describe(picture);
  const std::vector<uint8_t> rows = testhost::ReadRowBytes(picture);
  char text[96];
  snprintf(text, sizeof text, "%dx%dx%d %08X", info.width, info.height, info.depth,
           Fnv(rows.data(), rows.size()));
  return text;
}

// ---------------------------------------------------------------------------------------------
// The catalogue on several threads.

// One thread's objects: pictures of every depth, a graphics object, picture strings, palettes and
// MacPictKPX instances without a picture (QuickDraw has its own test below).
struct Pool {
  std::vector<PictureRef> pictures;
  std::vector<GraphicsRef> graphics;
  std::vector<StringRef> strings;
  std::vector<ObjectRef> palettes;
  std::vector<ObjectRef> macpicts;

  void Make() {
    const int32_t depths[] = {1, 8, 16, 24, 32};
    for (int32_t depth : depths) {
      const int32_t width = 5 + depth % 7, height = 3 + depth % 5;
      PictureRef picture = testhost::NewPicture(
          width, height, depth, depth % 2 ? testhost::RowOrder::TopDown : testhost::RowOrder::BottomUp);
      std::vector<uint8_t> bytes = testhost::ReadRowBytes(picture);
      for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + static_cast<size_t>(depth));
      testhost::WriteRowBytes(picture, bytes);
      pictures.push_back(picture);
    }
    graphics.push_back(testhost::PictureGraphics(pictures.back()));
    const uint8_t ppic[] = {'P', 'P', 'I', 'C', 0, 0,  0, 52, 0, 0, 0, 2, 0, 0,  0,  2, 0, 0,
                            0,   24,  0,   0,   0, 40, 0, 0,  0, 0, 0, 0, 0, 0,  0,  0, 0, 0,
                            0,   0,   0,   0,   1, 2,  3, 4,  5, 6, 7, 8, 9, 10, 11, 12};
    strings.push_back(testhost::NewString(ppic, sizeof ppic));
    strings.push_back(testhost::NewString("Hello", 5));
    for (int i = 0; i < 2; ++i) palettes.push_back(testhost::NewInstance("PaletteKPX"));
    macpicts.push_back(testhost::NewInstance("MacPictKPX"));
  }
  void Release() {
    for (auto* list : {&pictures, &strings, &palettes, &macpicts})
      for (ObjectRef object : *list) testhost::Release(object);
  }
  // Every object's state: what the calls changed.
  std::string Digest() const {
    std::string digest;
    for (PictureRef picture : pictures) digest += PictureDigest(picture) + ";";
    for (ObjectRef palette : palettes)
      digest += std::to_string(testhost::GetProperty(palette, "Count")) + ":" +
                std::to_string(Fnv(testhost::InstanceData(palette), kPaletteBytes)) + ";";
    return digest;
  }
};

// A planned argument: a number, or an object by its place in the pool (-1 nil, -2 the shared
// picture).
struct Planned {
  Value value;
  int object = -1;
};
struct PlannedCall {
  size_t entry;
  std::vector<Planned> arguments;
};

class ThreadsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    if (HasFatalFailure()) return;
    for (const Entry& e : any_method::Catalogue())
      // The screen is not the test's: another process may draw on it between two runs.
      if (e.name != "Screenshot" && e.name != "ScreenshotRect") catalogue_.push_back(e);
    shared_ = Keep(testhost::NewPicture(9, 7, 32, testhost::RowOrder::BottomUp));
    std::vector<uint32_t> words(9 * 7);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 0x01030507u + 0x11000000u);
    testhost::WritePixels32(shared_, words);
    sharedBefore_ = PictureDigest(shared_);
  }

  // A thread's calls, drawn from its own seed.
  std::vector<PlannedCall> Plan(uint32_t seed, int count) const {
    std::mt19937 random(seed);
    auto between = [&](int32_t low, int32_t high) {
      return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    std::vector<PlannedCall> plan;
    for (int n = 0; n < count; ++n) {
      PlannedCall call{static_cast<size_t>(between(0, static_cast<int32_t>(catalogue_.size()) - 1)), {}};
      const Entry& e = catalogue_[call.entry];
      const bool makesPicture =
          e.name == "NewColorPicture" || e.name == "NewGrayPicture" || e.name == "NewPicture";
      for (size_t k = 0; k < e.parameters.size(); ++k) {
        const std::string& type = e.parameters[k];
        Planned p;
        if (type == "integer") p.value.i = makesPicture ? between(-2, 24) : between(-20, 40);
        else if (type == "color") p.value.i = static_cast<int32_t>(random());
        else if (type == "boolean") p.value.b = between(0, 1) == 1;
        else if (type == "double")
          p.value.d = between(0, 1) ? 90.0 * between(-4, 4) : between(-7200, 7200) / 10.0;
        else if (type == "picture") p.object = e.name != "Invert" && between(0, 2) == 0 ? -2 : between(0, 4);
        else if (type == "graphics") p.object = 0;
        else if (type == "string") p.object = between(-1, 1);
        else if (type == "palettekpx") p.object = between(0, 1);
        else if (type == "macpictkpx") p.object = 0;
        call.arguments.push_back(p);
      }
      plan.push_back(call);
    }
    return plan;
  }

  ObjectRef Resolve(const Pool& pool, const std::string& type, int object) const {
    if (object == -1) return nullptr;
    if (object == -2) return shared_;
    if (type == "picture") return pool.pictures[static_cast<size_t>(object)];
    if (type == "graphics") return pool.graphics[0];
    if (type == "string") return pool.strings[static_cast<size_t>(object)];
    if (type == "palettekpx") return pool.palettes[static_cast<size_t>(object)];
    return pool.macpicts[0];
  }

  // Runs the plan on the pool; what each call gave, as text that two runs can compare.
  std::vector<std::string> Run(const std::vector<PlannedCall>& plan, const Pool& pool) const {
    std::vector<std::string> results;
    for (const PlannedCall& call : plan) {
      const Entry& e = catalogue_[call.entry];
      std::vector<Value> values;
      for (size_t k = 0; k < call.arguments.size(); ++k) {
        Value v = call.arguments[k].value;
        if (any_method::SlotOf(e.parameters[k]) == 'r')
          v.r = Resolve(pool, e.parameters[k], call.arguments[k].object);
        values.push_back(v);
      }
      const any_method::Outcome out = any_method::Call(e, values);
      std::string result = any_method::Title(e) + " -> ";
      if (e.result == "picture") result += PictureDigest(out.ref);
      else if (e.result == "string")
        result += out.ref ? std::to_string(Fnv(testhost::StringBytes(out.ref).data(),
                                               testhost::StringBytes(out.ref).size()))
                          : "nil";
      else if (e.result == "palettekpx")
        result += out.ref ? std::to_string(Fnv(testhost::InstanceData(out.ref), kPaletteBytes)) : "nil";
      else if (e.result == "boolean") result += out.flag ? "true" : "false";
      // Handles differ from run to run: only whether there is one.
      else if (e.name == "DataHandle" || e.name == "MakeHBITMAP")
        result += out.value == 0 ? "0" : out.value == -1 ? "-1" : "a handle";
      else if (e.result == "memoryblock") result += out.ref ? "a block" : "nil";
      else result += std::to_string(out.value);
      if (e.name == "MakeHBITMAP" && out.value != 0)
        DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(out.value)));
      if (out.ref != nullptr) testhost::Release(out.ref);
      results.push_back(result);
    }
    results.push_back("objects: " + pool.Digest());
    return results;
  }

  std::vector<Entry> catalogue_;
  PictureRef shared_ = nullptr;
  std::string sharedBefore_;
};

TEST_F(ThreadsTest, EightThreadsOverTheCatalogueGiveWhatOneThreadGives) {
  constexpr int kCalls = 300;
  std::vector<std::vector<PlannedCall>> plans;
  for (int t = 0; t < kThreads; ++t) plans.push_back(Plan(20270104u + static_cast<uint32_t>(t), kCalls));

  std::vector<std::vector<std::string>> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    Pool pool;
    pool.Make();
    alone[t] = Run(plans[t], pool);
    pool.Release();
  }
  ASSERT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];

  std::vector<Pool> pools(kThreads);
  for (Pool& pool : pools) pool.Make();
  std::vector<std::vector<std::string>> together(kThreads);
  OnEveryThread([&](int t) { together[t] = Run(plans[t], pools[t]); });
  for (Pool& pool : pools) pool.Release();

  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(together[t].size(), alone[t].size());
    for (size_t i = 0; i < alone[t].size(); ++i)
      ASSERT_EQ(together[t][i], alone[t][i]) << "thread " << t << ", call " << i;
  }
  EXPECT_EQ(PictureDigest(shared_), sharedBefore_) << "the shared picture was only read";
}

// ---------------------------------------------------------------------------------------------
// QuickDraw.

// Loads of the stand-in's QuickTime.qts among the plug-in's library loads.
int StandinLoads() {
  int loads = 0;
  for (const std::string& load : testhost::LibraryLoads())
    if (load.find("quicktime\\QuickTime.qts") != std::string::npos) ++loads;
  return loads;
}

// The plug-in's first QuickDraw calls, right after it is loaded, come from eight threads at once:
// one search, one load, one reference, given back when the plug-in goes. The test holds no
// reference of its own to the stand-in.
TEST(ThreadsQuickTime, EightThreadsRacingTheFirstQuickDrawCallLoadQuickTimeOnce) {
  quicktime_test::UnloadQuickTime();
  testhost::Reset();
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(quicktime_test::StandinFolder()));
  for (int cycle = 0; cycle < 30; ++cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << cycle);
    ASSERT_TRUE(testhost::LoadPlugin());
    std::vector<ObjectRef> instances;
    for (int t = 0; t < kThreads; ++t) {
      instances.push_back(testhost::NewInstance("MacPictKPX"));
      // A handle that the stand-in never made: the drawing calls record it and touch nothing.
      testhost::SetProperty(instances.back(), "PicHandle", 0x7000 + t);
    }
    ASSERT_FALSE(quicktime_test::QuickTimeLoaded());
    OnEveryThread(
        [&](int t) { testhost::Invoke<void>("MacPictKPX", "FrameRect", instances[t], t, 2 * t, 10, 20); });
    EXPECT_EQ(StandinLoads(), 1);
    EXPECT_TRUE(quicktime_test::QuickTimeLoaded());
    for (ObjectRef instance : instances) {
      testhost::SetProperty(instance, "PicHandle", 0);
      testhost::Release(instance);
    }
    EXPECT_EQ(testhost::LedgerProblems(), "");
    testhost::UnloadPlugin();
    EXPECT_EQ(testhost::LedgerProblems(), "") << "after unloading";
    EXPECT_FALSE(quicktime_test::QuickTimeLoaded()) << "QuickTime.qts stayed after FreeLibrary";
    if (HasFailure()) break;
  }
  testhost::Reset();
  quicktime_test::UnloadQuickTime();
}

using ThreadsQuickDrawTest = quicktime_test::QuickTimeTest;

// Each thread draws with its own MacPictKPX instance at once. The stand-in sees no call enter
// while another thread is inside QuickDraw; each thread's calls come in its order, and a handler
// that makes two calls makes them together.
TEST_F(ThreadsQuickDrawTest, EightInstancesOnEightThreadsEnterQuickDrawOneAtATime) {
  constexpr int kRounds = 40;
  std::vector<ObjectRef> instances;
  std::vector<StringRef> texts;
  for (int t = 0; t < kThreads; ++t) {
    instances.push_back(Keep(testhost::NewInstance("MacPictKPX")));
    void* picture = standin_.NewPicture(0, 0, 10, 10);
    testhost::SetProperty(instances.back(), "PicHandle", reinterpret_cast<HostInteger>(picture));
    const std::string text = "t" + std::to_string(t);
    texts.push_back(Keep(testhost::NewString(text.data(), static_cast<int32_t>(text.size()))));
  }
  // What each thread's handlers ask of QuickDraw, call by call; a handler's calls in one group.
  std::vector<std::vector<std::vector<std::string>>> expected(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r) {
      const int a = 100 * t + r;
      auto n = [](int v) { return std::to_string(v); };
      char color[40];
      snprintf(color, sizeof color, "RGBForeColor(%04X,%04X,%04X)", (t * 16) * 257, r * 257, 0x55 * 257);
      expected[t].push_back({"MoveTo(" + n(a) + "," + n(t) + ")", "LineTo(" + n(t) + "," + n(a) + ")"});
      expected[t].push_back({"MoveTo(" + n(r) + "," + n(a) + ")", "DrawText(\"t" + n(t) + "\",0,2)"});
      expected[t].push_back({"FrameRect(" + n(t) + "," + n(a) + "," + n(t + 5) + "," + n(a + 4) + ")"});
      expected[t].push_back({color});
      expected[t].push_back({"GetPort"});
    }
  standin_.ClearCalls();
  standin_.RecordThreads(1);
  std::vector<DWORD> threadIds(kThreads);
  OnEveryThread([&](int t) {
    threadIds[t] = GetCurrentThreadId();
    for (int r = 0; r < kRounds; ++r) {
      const int a = 100 * t + r;
      testhost::Invoke<void>("MacPictKPX", "Drawline", instances[t], a, t, t, a);
      testhost::Invoke<void>("MacPictKPX", "DrawString", instances[t], texts[t], r, a);
      testhost::Invoke<void>("MacPictKPX", "FrameRect", instances[t], a, t, 4, 5);
      testhost::InvokeSetter("MacPictKPX", "ForeColor", instances[t],
                             static_cast<uint32_t>((t * 16) << 16 | r << 8 | 0x55));
      testhost::Invoke<int32_t>("MacPictKPX", "PenWidth", instances[t]);
    }
  });
  EXPECT_EQ(standin_.Overlaps(), 0) << "calls entered QuickDraw while another thread was inside";
  EXPECT_TRUE(testhost::Errors().empty()) << testhost::Errors()[0];

  // The log, line by line with its thread, in the order QuickDraw saw the calls.
  const std::vector<std::string> calls = standin_.Calls();
  std::map<DWORD, int> threadOf;
  for (int t = 0; t < kThreads; ++t) threadOf[threadIds[t]] = t;
  std::vector<size_t> next(kThreads, 0);  // each thread's next group
  for (size_t i = 0; i < calls.size();) {
    const auto found = threadOf.find(standin_.CallThreadAt(static_cast<int32_t>(i)));
    ASSERT_NE(found, threadOf.end()) << "line " << i << " of no drawing thread: " << calls[i];
    const int t = found->second;
    ASSERT_LT(next[t], expected[t].size()) << "thread " << t << " made more calls than it asked for";
    const std::vector<std::string>& group = expected[t][next[t]++];
    for (const std::string& line : group) {
      ASSERT_LT(i, calls.size());
      ASSERT_EQ(standin_.CallThreadAt(static_cast<int32_t>(i)), threadIds[t])
          << "line " << i << " interrupts " << line;
      ASSERT_EQ(calls[i], line) << "line " << i << ", thread " << t;
      ++i;
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], expected[t].size()) << "thread " << t;
  standin_.RecordThreads(0);
}

}  // namespace
