#pragma once
// The few Windows Runtime interfaces that showing a toast takes, which mingw-w64's headers do not
// declare: each derives from IInspectable (slots 0-5) and lists its own slots in their order, up
// to the last one used here. Objects of these types only ever come from the system.
#include <hstring.h>
#include <inspectable.h>

namespace orvalia::windows_port::toast_abi {

// COM interfaces have no destructor in their table (a virtual one would add slots); objects are
// released, never deleted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Windows.Data.Xml.Dom.IXmlDocument: passed on, never called.
struct IXmlDocument : IInspectable {};
inline constexpr IID iid_xml_document = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};

// Windows.Data.Xml.Dom.IXmlDocumentIO
struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;  // slot 6
};
inline constexpr IID iid_xml_document_io = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};

// Windows.UI.Notifications.IToastNotification: passed on, never called.
struct IToastNotification : IInspectable {};

// Windows.UI.Notifications.IToastNotificationFactory
struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                            IToastNotification** toast) = 0;  // slot 6
};
inline constexpr IID iid_toast_notification_factory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};

// Windows.UI.Notifications.IToastNotifier
struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* toast) = 0;  // slot 6
};

// Windows.UI.Notifications.IToastNotificationManagerStatics
struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;  // slot 6
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id,
                                                              IToastNotifier** notifier) = 0;  // slot 7
};
inline constexpr IID iid_toast_notification_manager_statics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

#pragma GCC diagnostic pop

inline constexpr wchar_t xml_document_class[] = L"Windows.Data.Xml.Dom.XmlDocument";
inline constexpr wchar_t toast_notification_class[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t toast_notification_manager_class[] = L"Windows.UI.Notifications.ToastNotificationManager";

}  // namespace orvalia::windows_port::toast_abi
