/*
 * Shows a toast through the Windows Runtime interfaces in toast_abi. An XmlDocument is loaded with
 * the toast's XML, the ToastNotification factory makes a toast from it, and a notifier for the
 * application's identity shows it. Every step gives up silently on failure. windows_major_version
 * asks RtlGetVersion, which it looks up in ntdll at run time.
 */
#include "toast_notifier.hpp"

// clang-format off
#include <windows.h>
#include <roapi.h>
#include <winstring.h>
// clang-format on

#include "com.hpp"
#include "toast_abi.hpp"
#include "wide_text.hpp"

namespace orvalia::windows_port {

namespace {

using namespace toast_abi;

// A Windows Runtime string holding a copy of the text.
class RuntimeString {
 public:
  explicit RuntimeString(std::wstring_view text) {
    // A failed creation leaves the handle null, which WindowsDeleteString accepts.
    if (FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &m_string))) m_string = nullptr;
  }
  ~RuntimeString() { WindowsDeleteString(m_string); }
  RuntimeString(const RuntimeString&) = delete;
  RuntimeString& operator=(const RuntimeString&) = delete;
  HSTRING get() const { return m_string; }

 private:
  HSTRING m_string = nullptr;
};

template <class T>
ComPtr<T> activation_factory(const wchar_t* class_name, const IID& iid) {
  ComPtr<T> factory;
  // The temporary RuntimeString lives to the end of the full expression, so the class name
  // outlives the call.
  if (FAILED(RoGetActivationFactory(RuntimeString(class_name).get(), iid, factory.put_void()))) factory.reset();
  return factory;
}

void show_toast(const std::wstring& document, const std::wstring& identity) {
  ComPtr<IInspectable> activated;
  if (FAILED(RoActivateInstance(RuntimeString(xml_document_class).get(), activated.put()))) return;
  // The same activated object is asked for both interfaces: IXmlDocumentIO loads the text, and
  // IXmlDocument is handed to the factory.
  const auto xml_io = activated.query<IXmlDocumentIO>(iid_xml_document_io);
  const auto xml = activated.query<IXmlDocument>(iid_xml_document);
  if (!xml_io || !xml || FAILED(xml_io->LoadXml(RuntimeString(document).get()))) return;

  const auto toasts = activation_factory<IToastNotificationFactory>(toast_notification_class,
                                                                    iid_toast_notification_factory);
  ComPtr<IToastNotification> toast;
  if (!toasts || FAILED(toasts->CreateToastNotification(xml.get(), toast.put()))) return;

  const auto manager = activation_factory<IToastNotificationManagerStatics>(toast_notification_manager_class,
                                                                            iid_toast_notification_manager_statics);
  ComPtr<IToastNotifier> notifier;
  if (!manager || FAILED(manager->CreateToastNotifierWithId(RuntimeString(identity).get(), notifier.put()))) {
    return;
  }
  notifier->Show(toast.get());
}

}  // namespace

unsigned ToastNotifier::windows_major_version() const {
  using GetVersion = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto get_version = ntdll ? reinterpret_cast<GetVersion>(
                                       reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                                 : nullptr;
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion returns 0 on success; a missing function or any failure reports version 0.
  if (!get_version || get_version(&version) != 0) return 0;
  return version.dwMajorVersion;
}

// Runs on a worker thread of the pool, which joins the multithreaded apartment for the call.
void ToastNotifier::show(const Toast& toast) {
  const std::optional<std::wstring> document = to_wide(toast.document);
  const std::optional<std::wstring> identity = to_wide(toast.app_id);
  if (!document || !identity) return;
  // The apartment is joined only after both texts have converted. It is left only after show_toast
  // has released all its references.
  const ComApartment apartment(COINIT_MULTITHREADED);
  show_toast(*document, *identity);
}

}  // namespace orvalia::windows_port
