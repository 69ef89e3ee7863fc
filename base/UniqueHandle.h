// The one owner of handles: UniqueHandle<Traits>, closed on every path, with
// one small traits type per kind of handle (the platform's kinds are in
// base/win32/Handle.h). Traits give Type, Invalid() and Close(handle), and
// may give IsValid(handle) where more than one value means "none". A kind
// whose release needs a second value (a window's device context, an object
// selected into a context, a key of a registry port) names it as Context:
// Close(handle, context).
#pragma once

#include <utility>

namespace kdr {

namespace detail {
struct NoContext {
  friend bool operator==(NoContext, NoContext) = default;
};
template <class Traits>
struct ContextOf {
  using Type = NoContext;
};
template <class Traits>
requires requires { typename Traits::Context; }
struct ContextOf<Traits> {
  using Type = typename Traits::Context;
};
}  // namespace detail

template <class Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;
  using Context = typename detail::ContextOf<Traits>::Type;

  UniqueHandle() = default;
  explicit UniqueHandle(Type handle) : m_Handle(handle) {}
  UniqueHandle(Type handle, Context context) : m_Handle(handle), m_Context(context) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept
      : m_Handle(std::exchange(other.m_Handle, Traits::Invalid())), m_Context(other.m_Context) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      m_Handle = std::exchange(other.m_Handle, Traits::Invalid());
      m_Context = other.m_Context;
    }
    return *this;
  }

  Type get() const { return m_Handle; }
  explicit operator bool() const { return Valid(m_Handle); }
  // Closes the handle held, then hands out the address for a function that
  // returns a new one through it.
  Type* put() {
    reset();
    return &m_Handle;
  }
  // Hands the handle over: the caller closes it.
  [[nodiscard]] Type release() { return std::exchange(m_Handle, Traits::Invalid()); }
  void reset(Type handle = Traits::Invalid()) {
    const Type old = std::exchange(m_Handle, handle);
    if (Valid(old)) Close(old);
  }

 private:
  static bool Valid(Type handle) {
    if constexpr (requires { Traits::IsValid(handle); }) {
      return Traits::IsValid(handle);
    } else {
      return handle != Traits::Invalid();
    }
  }
  void Close(Type handle) {
    if constexpr (requires { typename Traits::Context; }) {
      Traits::Close(handle, m_Context);
    } else {
      Traits::Close(handle);
    }
  }

  Type m_Handle = Traits::Invalid();
  [[no_unique_address]] Context m_Context{};
};

}  // namespace kdr
