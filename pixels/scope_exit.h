// Runs a clean-up step when the scope ends, on every path out of it: one guard per Windows object
// taken (device context, selected palette or bitmap, locked block), declared right after it is
// taken. Guards run in the reverse order of their declaration.
#ifndef KPX_PIXELS_SCOPE_EXIT_H
#define KPX_PIXELS_SCOPE_EXIT_H

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(f) {}
  ~ScopeExit() {
    if (active_) f_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  // The object has been handed on: nothing to undo.
  void Dismiss() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

template <typename F>
ScopeExit<F> OnScopeExit(F f) {
  return ScopeExit<F>(f);
}

#endif
