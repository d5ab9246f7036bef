#pragma once
// COM objects of the host's own that the runtime calls: reference counted, deleted at the last
// Release, answering QueryInterface for IUnknown and their one interface. Handlers forward their
// Invoke to a function.
#include <atomic>
#include <functional>
#include <utility>

#include "com.hpp"
#include "webview2_abi.hpp"

namespace orvalia::windows {

// The interfaces have no destructor in their table; the objects below delete themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> m_references{1};
};

template <class Interface, class Method = decltype(&Interface::Invoke)>
class Handler;

// A handler whose Invoke calls the function with the runtime's arguments.
template <class Interface, class... Arguments>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)> final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Arguments...)>;
  explicit Handler(Function function) : m_function(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return m_function(arguments...); }

 private:
  Function m_function;
};

#pragma GCC diagnostic pop

template <class Interface, class Function>
windows_port::ComPtr<Interface> make_handler(Function function) {
  windows_port::ComPtr<Interface> reference;
  *reference.put() = new Handler<Interface>(typename Handler<Interface>::Function(std::move(function)));
  return reference;
}

}  // namespace orvalia::windows
