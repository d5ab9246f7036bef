// Compares the declared WebView2 interfaces with the vtables recorded in slot_order.txt, at compile
// time: a slot out of place, missing or misspelt, a wrong base or a wrong interface id fails the
// build. A declaration that disagrees with the runtime would otherwise only show as a crash on
// Windows. Nothing to check when the vendor's SDK declares the interfaces.
#include "webview2_abi.hpp"

#if ORVALIA_WV2_OWN_DECLARATIONS

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "webview2_recorded_slots.hpp"

namespace orvalia::windows::webview2_abi {
namespace {

template <class Interface>
constexpr std::size_t slot_count() {
  if constexpr (std::is_same_v<Interface, IUnknown>) {
    return 3;  // QueryInterface, AddRef, Release
  } else {
    using Own = Declared<Interface>;
    return slot_count<typename Own::Base>() + std::size(Own::own_slots);
  }
}

template <std::size_t N>
constexpr bool same_slots(const std::string_view (&declared)[N], std::initializer_list<std::string_view> recorded) {
  return std::equal(std::begin(declared), std::end(declared), recorded.begin(), recorded.end());
}

constexpr bool same_iid(const IID& a, const IID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

#define ORVALIA_WV2_CHECK(name, base, first_slot, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                \
  static_assert(std::is_same_v<Declared<name>::Base, base>, #name ": declared on another base");          \
  static_assert(slot_count<base>() == (first_slot), #name ": its own slots start elsewhere");             \
  static_assert(same_slots(Declared<name>::own_slots, {ORVALIA_WV2_RECORDED_SLOTS_##name}),                 \
                #name ": the declared slots differ from the recorded order");                             \
  static_assert(same_iid(__uuidof(name), IID{l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}),               \
                #name ": declared with another interface id");                                            \
  static_assert(sizeof(name) == sizeof(void*) && std::is_polymorphic_v<name>,                              \
                #name ": must be a bare table pointer");

ORVALIA_WV2_RECORDED_INTERFACES(ORVALIA_WV2_CHECK)

#define ORVALIA_WV2_COUNT(...) +1
static_assert(orvalia_wv2_declared_interfaces == 0 ORVALIA_WV2_RECORDED_INTERFACES(ORVALIA_WV2_COUNT),
              "every declared interface must have its recorded table in slot_order.txt");

}  // namespace
}  // namespace orvalia::windows::webview2_abi

#endif
