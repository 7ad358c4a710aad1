// What the Windows Imaging Component's writer needs (the tools' and tests' encoder; the program
// reads its pictures without COM): COM for the calling thread, interface references, and the
// limits of a 32-bit buffer.
#pragma once

#include <objbase.h>
#include <windows.h>

namespace png {

// COM for the calling thread, for as long as a decode or an encode takes. A thread that already has
// COM in another apartment model may use it as it is.
class ComScope {
  public:
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    bool initialised_;
};

// Releases the interface it holds.
template <class T> class Ref {
  public:
    Ref() = default;
    ~Ref() {
        if (p_ != nullptr) p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T** put() { return &p_; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }

  private:
    T* p_ = nullptr;
};

// As large as libpng's simplified reader takes by default, and never more than a 32-bit
// buffer size can hold.
inline constexpr UINT maxSide = 1000000;
inline constexpr unsigned long long maxBytes = 0x7FFFFFFF;

} // namespace png
