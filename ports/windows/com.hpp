#pragma once
// COM on the calling thread: its apartment, held for a scope, and references that release
// themselves. Port code only; the core never sees COM.
#include <objbase.h>

#include <utility>

namespace orvalia::windows_port {

// Joins the calling thread to an apartment of the given kind for its lifetime. A thread already in
// the other kind stays there; the calls made inside work in either.
class ComApartment {
 public:
  explicit ComApartment(DWORD kind) : m_joined(SUCCEEDED(CoInitializeEx(nullptr, kind))) {}
  ~ComApartment() {
    if (m_joined) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool m_joined;
};

// One reference to a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &m_object;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (m_object) std::exchange(m_object, nullptr)->Release();
  }

  // Another interface of the same object, or an empty pointer.
  template <class U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> other;
    if (m_object) m_object->QueryInterface(iid, other.put_void());
    return other;
  }

 private:
  T* m_object = nullptr;
};

}  // namespace orvalia::windows_port
