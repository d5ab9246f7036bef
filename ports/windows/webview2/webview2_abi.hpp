/*
 * Declares the WebView2 COM interfaces, when the SDK header is absent, as abstract structs built
 * from per-interface slot-list macros. Each list is expanded twice: once into pure virtual methods
 * in vtable order, and once into the string names that Declared<Interface> keeps for the
 * compile-time check in slot_order_check.cpp. Each interface also gets its id attached for
 * __uuidof and its base recorded, so the check can add up the base's slots to find where the
 * interface's own slots begin. One __COUNTER__ reading before the first declaration and one after
 * the last give the number of declarations, which the check compares with the recorded interface
 * list. A slot-list macro must be defined before the ORVALIA_WV2_INTERFACE line that uses it, and
 * every interface named in a slot must be declared, at least forward, before that line.
 */
#pragma once
// WebView2's COM interfaces as the host uses them. A build that has the vendor's SDK header takes
// the declarations from it; otherwise (mingw-w64 has none) they are declared here, from the
// runtime's ABI: interface ids, every vtable slot in its place, the parameters of each. The same
// host code compiles against either, so it names interfaces, enums and ids as the runtime does and
// takes interface ids through __uuidof.
#include <windows.h>

#include <objidl.h>

#if __has_include(<WebView2.h>)
#include <WebView2.h>
// With the SDK header found, the flag is 0. Nothing in the #else branch below is compiled, and
// slot_order_check.cpp, guarded by the same flag, reduces to its include, so host code uses the
// SDK's own types and ids.
#define ORVALIA_WV2_OWN_DECLARATIONS 0
#else
// With the flag at 1, the declarations below are used and the slot order check runs. Both branches
// define the flag to a value rather than leaving it undefined, so every #if on it reads a definite
// 0 or 1 in any translation unit that includes this header.
#define ORVALIA_WV2_OWN_DECLARATIONS 1

#include <eventtoken.h>
#include <oaidl.h>

#include <cstddef>
#include <string_view>

namespace orvalia::windows::webview2_abi {
// What each declaration below records about itself, for the slot order check
// (slot_order_check.cpp): its base and the names of its own slots, in vtable order.
template <class Interface>
struct Declared;
}  // namespace orvalia::windows::webview2_abi

// One interface: its own slots, from a list macro ORVALIA_WV2_SLOTS_<name>(SLOT) in which every entry is
// SLOT(method, parameters...), appended to the slots of its base. Every method returns HRESULT.
#define ORVALIA_WV2_PURE_SLOT(method, ...) virtual HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) = 0;
// Turns the same SLOT entry into just its quoted name and a comma, dropping the parameters, so the
// expanded list becomes a braced array initializer, where a trailing comma is allowed. SLOT(Close)
// becomes "Close", and SLOT(Navigate, LPCWSTR uri) becomes "Navigate",. The check compares these
// names only, so parameter lists have to be kept in step with the runtime by hand. The same name
// in two interfaces, such as get_Source, is fine because each interface has its own array.
#define ORVALIA_WV2_SLOT_NAME(method, ...) #method,
// Expands one interface in three parts. The struct holds no data and only pure virtual methods, so
// its object is one table pointer, and its entries follow the base's entries and then the list's
// order; reordering or dropping a SLOT moves every later entry. __CRT_UUID_DECL ties the id to the
// type for __uuidof: l is the 32-bit Data1, w1 and w2 are Data2 and Data3, and b1 to b8 are the
// eight bytes of Data4, the order in which the check builds its IID. Every use sits at global
// scope, which is why the Declared specialization spells out its namespace. For example, Settings2
// sits on Settings, whose 18 slots follow IUnknown's 3, so get_UserAgent lands in slot 21.
#define ORVALIA_WV2_INTERFACE(name, base, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  struct name : base {                                                            \
    ORVALIA_WV2_SLOTS_##name(ORVALIA_WV2_PURE_SLOT)                               \
  };                                                                              \
  __CRT_UUID_DECL(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                \
  template <>                                                                     \
  struct orvalia::windows::webview2_abi::Declared<name> {                         \
    using Base = base;                                                            \
    static constexpr std::string_view own_slots[] = {                            \
        ORVALIA_WV2_SLOTS_##name(ORVALIA_WV2_SLOT_NAME)};                         \
    static constexpr int ordinal = __COUNTER__;                                   \
  };

// Counts the declarations without listing them. Each ORVALIA_WV2_INTERFACE expansion reads
// __COUNTER__ once, for its ordinal, and orvalia_wv2_declared_interfaces reads it once more at the
// end, so the count is last − first − 1. With three interfaces and a first reading of 5, the
// ordinals are 6, 7 and 8, the last reading is 9, and 9 − 5 − 1 = 3; for the 17 expansions below
// the result is 17. Any other use of __COUNTER__ between the two readings inflates the count and
// fails the check's comparison with the recorded interfaces.
inline constexpr int orvalia_wv2_first_ordinal = __COUNTER__;

// ---- Enums (all 32-bit) -----------------------------------------------------------------------

enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  // Each enum here fixes its underlying type as int, so its size matches the 32-bit value passed
  // in a slot. Every value is written out because the runtime exchanges the number, not the name.
  // This enum is the only parameter of the controller's MoveFocus.
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// The first parameter of CapturePreview, passed ahead of the IStream and the completion handler.
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

// The runtime writes one of these through get_ProcessFailedKind, the single slot of
// ICoreWebView2ProcessFailedEventArgs.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : int {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  // Because the underlying type is int, any int written through get_ProcessFailedKind is a valid
  // value of this enum, even one with no name here. A switch without a default branch therefore
  // silently skips such a value.
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// The second parameter of both AddWebResourceRequestedFilter and RemoveWebResourceRequestedFilter,
// after the URI.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// COM interfaces have no destructor in their table (a virtual one would add slots): objects are
// released, never deleted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// ---- Interfaces that only appear as parameter types: never called here -------------------------

struct ICoreWebView2AcceleratorKeyPressedEventHandler;
// These stay incomplete types. A pointer to one is a valid parameter and keeps its slot
// pointer-sized, but calling through it or taking its size fails to compile.
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
// The out-parameter of ICoreWebView2's GetDevToolsProtocolEventReceiver. The host receives a
// pointer it cannot call through.
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
// One handler type serves both add_GotFocus and add_LostFocus on the controller.
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
// Used by both add_NavigationStarting and add_FrameNavigationStarting; the NavigationCompleted
// handler above is shared in the same way by add_NavigationCompleted and
// add_FrameNavigationCompleted.
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
// The out-parameter of the environment's CreateWebResourceResponse.
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WindowCloseRequestedEventHandler;
// What get_WindowFeatures of NewWindowRequestedEventArgs hands back.
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// Declared below, named by earlier ones.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
// Named by ICoreWebView2's get_Settings, whose declaration comes first. A forward declaration is
// enough because slots take only pointers, and the later ORVALIA_WV2_INTERFACE completes the same
// struct.
struct ICoreWebView2Settings;
// Named by GetDeferral of NewWindowRequestedEventArgs, which is declared before it.
struct ICoreWebView2Deferral;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
// Named by the environment's first slot, CreateCoreWebView2Controller, but declared near the end
// among the handlers.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
// This handler and the next four are named by ICoreWebView2's slots (add_WebMessageReceived,
// ExecuteScript, AddScriptToExecuteOnDocumentCreated, add_NewWindowRequested, add_ProcessFailed)
// before their own declarations.
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;

// ---- The environment --------------------------------------------------------------------------

#define ORVALIA_WV2_SLOTS_ICoreWebView2Environment(SLOT)                                          \
  SLOT(CreateCoreWebView2Controller, HWND parent_window,                                          \
       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)                        \
  SLOT(CreateWebResourceResponse, IStream* content, int status_code, LPCWSTR reason_phrase,       \
       LPCWSTR headers, ICoreWebView2WebResourceResponse** response)                              \
  SLOT(get_BrowserVersionString, LPWSTR* version_info)                                            \
  SLOT(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, \
       EventRegistrationToken* token)                                                             \
  SLOT(remove_NewBrowserVersionAvailable, EventRegistrationToken token)
// As the first expansion, this interface takes orvalia_wv2_first_ordinal + 1 as its ordinal. Its
// base is IUnknown, which the check counts as three slots, so its own slots start at 3:
// CreateCoreWebView2Controller is slot 3, CreateWebResourceResponse 4, get_BrowserVersionString 5,
// and the NewBrowserVersionAvailable add and remove 6 and 7. The same arithmetic puts the
// controller's get_CoreWebView2, its 23rd own slot, in slot 25.
ORVALIA_WV2_INTERFACE(ICoreWebView2Environment, IUnknown, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23,
                      0x43, 0x6f, 0x46, 0xa1, 0xfc)

// Implemented by the host: the runtime reads the options through the getters, whose strings the
// host allocates with CoTaskMemAlloc.
#define ORVALIA_WV2_SLOTS_ICoreWebView2EnvironmentOptions(SLOT)         \
  SLOT(get_AdditionalBrowserArguments, LPWSTR* value)                   \
  SLOT(put_AdditionalBrowserArguments, LPCWSTR value)                   \
  SLOT(get_Language, LPWSTR* value)                                     \
  SLOT(put_Language, LPCWSTR value)                                     \
  SLOT(get_TargetCompatibleBrowserVersion, LPWSTR* value)               \
  SLOT(put_TargetCompatibleBrowserVersion, LPCWSTR value)               \
  SLOT(get_AllowSingleSignOnUsingOSPrimaryAccount, BOOL* allow)         \
  SLOT(put_AllowSingleSignOnUsingOSPrimaryAccount, BOOL allow)
ORVALIA_WV2_INTERFACE(ICoreWebView2EnvironmentOptions, IUnknown, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05,
                      0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5)

// ---- The controller: the web view's place in its parent window ---------------------------------

#define ORVALIA_WV2_SLOTS_ICoreWebView2Controller(SLOT)                                                    \
  SLOT(get_IsVisible, BOOL* is_visible)                                                                    \
  SLOT(put_IsVisible, BOOL is_visible)                                                                     \
  SLOT(get_Bounds, RECT* bounds)                                                                           \
  SLOT(put_Bounds, RECT bounds)                                                                            \
  SLOT(get_ZoomFactor, double* zoom_factor)                                                                \
  SLOT(put_ZoomFactor, double zoom_factor)                                                                 \
  SLOT(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_ZoomFactorChanged, EventRegistrationToken token)                                             \
  SLOT(SetBoundsAndZoomFactor, RECT bounds, double zoom_factor)                                            \
  SLOT(MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON reason)                                                   \
  SLOT(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_MoveFocusRequested, EventRegistrationToken token)                                            \
  SLOT(add_GotFocus, ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token)        \
  SLOT(remove_GotFocus, EventRegistrationToken token)                                                      \
  SLOT(add_LostFocus, ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token)       \
  SLOT(remove_LostFocus, EventRegistrationToken token)                                                     \
  SLOT(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,                 \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_AcceleratorKeyPressed, EventRegistrationToken token)                                         \
  SLOT(get_ParentWindow, HWND* parent_window)                                                              \
  SLOT(put_ParentWindow, HWND parent_window)                                                               \
  SLOT(NotifyParentWindowPositionChanged)                                                                  \
  SLOT(Close)                                                                                              \
  SLOT(get_CoreWebView2, ICoreWebView2** core_web_view)
ORVALIA_WV2_INTERFACE(ICoreWebView2Controller, IUnknown, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97,
                      0xa5, 0x60, 0x33, 0x4f)

// ---- The web view: the whole table, since the runtime hands out this one object ----------------

#define ORVALIA_WV2_SLOTS_ICoreWebView2(SLOT)                                                              \
  SLOT(get_Settings, ICoreWebView2Settings** settings)                                                     \
  SLOT(get_Source, LPWSTR* uri)                                                                            \
  SLOT(Navigate, LPCWSTR uri)                                                                              \
  SLOT(NavigateToString, LPCWSTR html_content)                                                             \
  SLOT(add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_NavigationStarting, EventRegistrationToken token)                                            \
  SLOT(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_ContentLoading, EventRegistrationToken token)                                                \
  SLOT(add_SourceChanged, ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token)  \
  SLOT(remove_SourceChanged, EventRegistrationToken token)                                                 \
  SLOT(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_HistoryChanged, EventRegistrationToken token)                                                \
  SLOT(add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler* handler,                     \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_NavigationCompleted, EventRegistrationToken token)                                           \
  SLOT(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler* handler,                  \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_FrameNavigationStarting, EventRegistrationToken token)                                       \
  SLOT(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler* handler,                \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_FrameNavigationCompleted, EventRegistrationToken token)                                      \
  SLOT(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler* handler,                     \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_ScriptDialogOpening, EventRegistrationToken token)                                           \
  SLOT(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler* handler,                     \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_PermissionRequested, EventRegistrationToken token)                                           \
  SLOT(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token)  \
  SLOT(remove_ProcessFailed, EventRegistrationToken token)                                                 \
  SLOT(AddScriptToExecuteOnDocumentCreated, LPCWSTR java_script,                                           \
       ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)                          \
  SLOT(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR id)                                                 \
  SLOT(ExecuteScript, LPCWSTR java_script, ICoreWebView2ExecuteScriptCompletedHandler* handler)            \
  SLOT(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT image_format, IStream* image_stream,      \
       ICoreWebView2CapturePreviewCompletedHandler* handler)                                               \
  SLOT(Reload)                                                                                             \
  SLOT(PostWebMessageAsJson, LPCWSTR web_message_as_json)                                                  \
  SLOT(PostWebMessageAsString, LPCWSTR web_message_as_string)                                              \
  SLOT(add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_WebMessageReceived, EventRegistrationToken token)                                            \
  SLOT(CallDevToolsProtocolMethod, LPCWSTR method_name, LPCWSTR parameters_as_json,                        \
       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler)                                   \
  SLOT(get_BrowserProcessId, UINT32* value)                                                                \
  SLOT(get_CanGoBack, BOOL* can_go_back)                                                                   \
  SLOT(get_CanGoForward, BOOL* can_go_forward)                                                             \
  SLOT(GoBack)                                                                                             \
  SLOT(GoForward)                                                                                          \
  SLOT(GetDevToolsProtocolEventReceiver, LPCWSTR event_name,                                               \
       ICoreWebView2DevToolsProtocolEventReceiver** receiver)                                              \
  SLOT(Stop)                                                                                               \
  SLOT(add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) \
  SLOT(remove_NewWindowRequested, EventRegistrationToken token)                                            \
  SLOT(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler* handler,                   \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_DocumentTitleChanged, EventRegistrationToken token)                                          \
  SLOT(get_DocumentTitle, LPWSTR* title)                                                                   \
  SLOT(AddHostObjectToScript, LPCWSTR name, VARIANT* object)                                               \
  SLOT(RemoveHostObjectFromScript, LPCWSTR name)                                                           \
  SLOT(OpenDevToolsWindow)                                                                                 \
  SLOT(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_ContainsFullScreenElementChanged, EventRegistrationToken token)                              \
  SLOT(get_ContainsFullScreenElement, BOOL* contains_full_screen_element)                                  \
  SLOT(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler* handler,                   \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_WebResourceRequested, EventRegistrationToken token)                                          \
  SLOT(AddWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resource_context)     \
  SLOT(RemoveWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resource_context)  \
  SLOT(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler* handler,                   \
       EventRegistrationToken* token)                                                                      \
  SLOT(remove_WindowCloseRequested, EventRegistrationToken token)
ORVALIA_WV2_INTERFACE(ICoreWebView2, IUnknown, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93,
                      0x77, 0x5e)

// ---- Settings, and the version that holds the user agent ---------------------------------------

#define ORVALIA_WV2_SLOTS_ICoreWebView2Settings(SLOT)                 \
  SLOT(get_IsScriptEnabled, BOOL* is_script_enabled)                  \
  SLOT(put_IsScriptEnabled, BOOL is_script_enabled)                   \
  SLOT(get_IsWebMessageEnabled, BOOL* is_web_message_enabled)         \
  SLOT(put_IsWebMessageEnabled, BOOL is_web_message_enabled)          \
  SLOT(get_AreDefaultScriptDialogsEnabled, BOOL* enabled)             \
  SLOT(put_AreDefaultScriptDialogsEnabled, BOOL enabled)              \
  SLOT(get_IsStatusBarEnabled, BOOL* is_status_bar_enabled)           \
  SLOT(put_IsStatusBarEnabled, BOOL is_status_bar_enabled)            \
  SLOT(get_AreDevToolsEnabled, BOOL* are_dev_tools_enabled)           \
  SLOT(put_AreDevToolsEnabled, BOOL are_dev_tools_enabled)            \
  SLOT(get_AreDefaultContextMenusEnabled, BOOL* enabled)              \
  SLOT(put_AreDefaultContextMenusEnabled, BOOL enabled)               \
  SLOT(get_AreHostObjectsAllowed, BOOL* allowed)                      \
  SLOT(put_AreHostObjectsAllowed, BOOL allowed)                       \
  SLOT(get_IsZoomControlEnabled, BOOL* enabled)                       \
  SLOT(put_IsZoomControlEnabled, BOOL enabled)                        \
  SLOT(get_IsBuiltInErrorPageEnabled, BOOL* enabled)                  \
  SLOT(put_IsBuiltInErrorPageEnabled, BOOL enabled)
ORVALIA_WV2_INTERFACE(ICoreWebView2Settings, IUnknown, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51,
                      0x50, 0x49, 0x9f, 0x00)

#define ORVALIA_WV2_SLOTS_ICoreWebView2Settings2(SLOT) \
  SLOT(get_UserAgent, LPWSTR* user_agent)              \
  SLOT(put_UserAgent, LPCWSTR user_agent)
ORVALIA_WV2_INTERFACE(ICoreWebView2Settings2, ICoreWebView2Settings, 0xee9a0f68, 0xf46c, 0x4e32, 0xac, 0x23,
                      0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a)

// ---- Event arguments and the deferral ---------------------------------------------------------

#define ORVALIA_WV2_SLOTS_ICoreWebView2WebMessageReceivedEventArgs(SLOT) \
  SLOT(get_Source, LPWSTR* source)                                     \
  SLOT(get_WebMessageAsJson, LPWSTR* web_message_as_json)              \
  SLOT(TryGetWebMessageAsString, LPWSTR* web_message_as_string)
ORVALIA_WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs, IUnknown, 0x0f99a40c, 0xe962, 0x4207, 0x9e,
                      0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)

// The setters of NewWindow and Handled come before their getters.
#define ORVALIA_WV2_SLOTS_ICoreWebView2NewWindowRequestedEventArgs(SLOT) \
  SLOT(get_Uri, LPWSTR* uri)                                           \
  SLOT(put_NewWindow, ICoreWebView2* new_window)                       \
  SLOT(get_NewWindow, ICoreWebView2** new_window)                      \
  SLOT(put_Handled, BOOL handled)                                      \
  SLOT(get_Handled, BOOL* handled)                                     \
  SLOT(get_IsUserInitiated, BOOL* is_user_initiated)                   \
  SLOT(GetDeferral, ICoreWebView2Deferral** deferral)                  \
  SLOT(get_WindowFeatures, ICoreWebView2WindowFeatures** value)
ORVALIA_WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs, IUnknown, 0x34acb11c, 0xfc37, 0x4418, 0x91,
                      0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9)

#define ORVALIA_WV2_SLOTS_ICoreWebView2ProcessFailedEventArgs(SLOT) \
  SLOT(get_ProcessFailedKind, COREWEBVIEW2_PROCESS_FAILED_KIND* process_failed_kind)
ORVALIA_WV2_INTERFACE(ICoreWebView2ProcessFailedEventArgs, IUnknown, 0x8155a9a4, 0x1474, 0x4a86, 0x8c, 0xae,
                      0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca)

#define ORVALIA_WV2_SLOTS_ICoreWebView2Deferral(SLOT) SLOT(Complete)
ORVALIA_WV2_INTERFACE(ICoreWebView2Deferral, IUnknown, 0xc10e7f7b, 0xb585, 0x46f0, 0xa6, 0x23, 0x8b, 0xef,
                      0xbf, 0x3e, 0x4e, 0xe0)

// ---- Handlers, implemented by the host: one Invoke each ----------------------------------------

#define ORVALIA_WV2_SLOTS_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(SLOT) \
  SLOT(Invoke, HRESULT error_code, ICoreWebView2Environment* created_environment)
ORVALIA_WV2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, IUnknown, 0x4e8a3389, 0xc9d8,
                      0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)

#define ORVALIA_WV2_SLOTS_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler(SLOT) \
  SLOT(Invoke, HRESULT error_code, ICoreWebView2Controller* created_controller)
ORVALIA_WV2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, IUnknown, 0x6c4819f3, 0xc9b7,
                      0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)

#define ORVALIA_WV2_SLOTS_ICoreWebView2WebMessageReceivedEventHandler(SLOT) \
  SLOT(Invoke, ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args)
ORVALIA_WV2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler, IUnknown, 0x57213f19, 0x00e6, 0x49fa, 0x8e,
                      0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)

#define ORVALIA_WV2_SLOTS_ICoreWebView2ExecuteScriptCompletedHandler(SLOT) \
  SLOT(Invoke, HRESULT error_code, LPCWSTR result_object_as_json)
ORVALIA_WV2_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler, IUnknown, 0x49511172, 0xcc67, 0x4bca, 0x99,
                      0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc)

#define ORVALIA_WV2_SLOTS_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler(SLOT) \
  SLOT(Invoke, HRESULT error_code, LPCWSTR id)
ORVALIA_WV2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, IUnknown, 0xb99369f3,
                      0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17)

#define ORVALIA_WV2_SLOTS_ICoreWebView2NewWindowRequestedEventHandler(SLOT) \
  SLOT(Invoke, ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args)
ORVALIA_WV2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler, IUnknown, 0xd4c185fe, 0xc81c, 0x4989, 0x97,
                      0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)

#define ORVALIA_WV2_SLOTS_ICoreWebView2ProcessFailedEventHandler(SLOT) \
  SLOT(Invoke, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args)
ORVALIA_WV2_INTERFACE(ICoreWebView2ProcessFailedEventHandler, IUnknown, 0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d,
                      0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1)

#pragma GCC diagnostic pop

inline constexpr int orvalia_wv2_declared_interfaces = __COUNTER__ - orvalia_wv2_first_ordinal - 1;

#endif  // own declarations
