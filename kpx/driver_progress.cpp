#include "kpx/driver_progress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Shown {
  std::mutex lock;
  std::condition_variable stop;
  bool stopping = false;
  std::string label, phase;
  std::atomic<uint64_t> done{0}, total{0};
  ProgressWriter write = nullptr;
  std::thread ticker;
  std::chrono::steady_clock::time_point start;
  double afterMs = 1000;
  size_t width = 0;  // of the line on the terminal
};

Shown& State() {
  static Shown shown;
  return shown;
}

// The line as it stands, written over the last one; the caller holds the lock.
void Show(Shown& s) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
  std::string line = s.label + ": " + s.phase;
  const uint64_t total = s.total.load(), done = s.done.load();
  if (total > 0) line += " " + std::to_string(done >= total ? 100 : done * 100 / total) + "%";
  line += " (" + std::to_string(int(seconds)) + " s)";
  std::string text = "\r" + line;
  if (line.size() < s.width) text += std::string(s.width - line.size(), ' ');
  s.width = line.size();
  s.write(text);
}

bool Due(const Shown& s) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s.start).count() >=
         s.afterMs;
}

// Shows the line a few times a second once the command is due, so that a phase that reports
// nothing (a call into the plug-in) is seen to go on.
void Tick() {
  Shown& s = State();
  std::unique_lock<std::mutex> held(s.lock);
  if (s.stop.wait_for(held, std::chrono::duration<double, std::milli>(s.afterMs), [&] { return s.stopping; }))
    return;
  while (!s.stopping) {
    Show(s);
    s.stop.wait_for(held, std::chrono::milliseconds(250), [&] { return s.stopping; });
  }
}

}  // namespace

void ProgressStart(const std::string& label, ProgressWriter write, double afterMs) {
  ProgressStop();
  if (write == nullptr) return;
  Shown& s = State();
  {
    std::lock_guard<std::mutex> held(s.lock);
    s.stopping = false;
    s.label = label;
    s.phase = "working";
    s.write = write;
    s.width = 0;
    s.start = std::chrono::steady_clock::now();
    s.afterMs = afterMs;
  }
  s.done = 0;
  s.total = 0;
  s.ticker = std::thread(Tick);
}

void ProgressPhase(const std::string& what) {
  Shown& s = State();
  std::lock_guard<std::mutex> held(s.lock);
  s.phase = what;
  s.done = 0;
  s.total = 0;
  // Each phase is shown as it begins once the command is due, however short it is.
  if (s.ticker.joinable() && !s.stopping && Due(s)) Show(s);
}

void ProgressUnits(uint64_t done, uint64_t total) {
  Shown& s = State();
  s.total = total;
  s.done = done;
}

void ProgressStop() {
  Shown& s = State();
  if (!s.ticker.joinable()) return;
  {
    std::lock_guard<std::mutex> held(s.lock);
    s.stopping = true;
  }
  s.stop.notify_all();
  s.ticker.join();
  if (s.width > 0) s.write("\r" + std::string(s.width, ' ') + "\r");
  s.width = 0;
}
