// Every vtable slot and IID the Windows backend uses, held against the WebView2
// 1.0 release header. A wrong order or a dropped placeholder in
// webview2_api.hpp shows here, not as a crash on a user's machine.
#include "webview2_api.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace veilora::shell::win32::webview2 {
namespace {

// With the Itanium C++ ABI (mingw g++) a pointer to a virtual member function
// holds 1 + the byte offset of its entry in the vtable.
template <class Method>
std::ptrdiff_t slot_of(Method method) {
  static_assert(sizeof(Method) == 2 * sizeof(void*));
  struct {
    std::uintptr_t ptr;
    std::ptrdiff_t adjust;
  } raw;
  std::memcpy(&raw, &method, sizeof raw);
  if ((raw.ptr & 1) == 0 || raw.adjust != 0) return -1;  // not a virtual of the primary base
  return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

struct Slot {
  const char* method;
  std::ptrdiff_t expected;
  std::ptrdiff_t actual;
};

template <class Method>
Slot slot(const char* name, std::ptrdiff_t expected, Method method) {
  return {name, expected, slot_of(method)};
}

void expect_slots(const std::vector<Slot>& slots) {
  for (const auto& s : slots) EXPECT_EQ(s.actual, s.expected) << s.method;
}

std::string text_of(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

TEST(WebView2Api, InterfaceIds) {
  struct Fact {
    const char* name;
    std::string declared;
    const char* header;
  };
  const Fact facts[] = {
      {"ICoreWebView2", text_of(ICoreWebView2::iid), "76eceacb-0462-4d94-ac83-423a6793775e"},
      {"ICoreWebView2Controller", text_of(ICoreWebView2Controller::iid),
       "4d00c0d1-9434-4eb6-8078-8697a560334f"},
      {"ICoreWebView2Controller2", text_of(ICoreWebView2Controller2::iid),
       "c979903e-d4ca-4228-92eb-47ee3fa96eab"},
      {"ICoreWebView2Environment", text_of(ICoreWebView2Environment::iid),
       "b96d755e-0319-4e92-a296-23436f46a1fc"},
      {"ICoreWebView2EnvironmentOptions", text_of(ICoreWebView2EnvironmentOptions::iid),
       "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"},
      {"ICoreWebView2EnvironmentOptions4", text_of(ICoreWebView2EnvironmentOptions4::iid),
       "ac52d13f-0d38-475a-9dca-876580d6793e"},
      {"ICoreWebView2CustomSchemeRegistration", text_of(ICoreWebView2CustomSchemeRegistration::iid),
       "d60ac92c-37a6-4b26-a39e-95cfe59047bb"},
      {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
       text_of(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid),
       "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
      {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
       text_of(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid),
       "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
      {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
       text_of(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid),
       "b99369f3-9b11-47b5-bc6f-8e7895fcea17"},
      {"ICoreWebView2ExecuteScriptCompletedHandler", text_of(ICoreWebView2ExecuteScriptCompletedHandler::iid),
       "49511172-cc67-4bca-9923-137112f4c4cc"},
      {"ICoreWebView2NavigationStartingEventHandler",
       text_of(ICoreWebView2NavigationStartingEventHandler::iid), "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
      {"ICoreWebView2NewWindowRequestedEventHandler",
       text_of(ICoreWebView2NewWindowRequestedEventHandler::iid), "d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
      {"ICoreWebView2ProcessFailedEventHandler", text_of(ICoreWebView2ProcessFailedEventHandler::iid),
       "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"},
      {"ICoreWebView2ScriptDialogOpeningEventHandler",
       text_of(ICoreWebView2ScriptDialogOpeningEventHandler::iid), "ef381bf9-afa8-4e37-91c4-8ac48524bdfb"},
      {"ICoreWebView2WebMessageReceivedEventHandler",
       text_of(ICoreWebView2WebMessageReceivedEventHandler::iid), "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
      {"ICoreWebView2WebResourceRequestedEventHandler",
       text_of(ICoreWebView2WebResourceRequestedEventHandler::iid), "ab00b74c-15f1-4646-80e8-e76341d25d71"},
      {"ICoreWebView2Settings", text_of(ICoreWebView2Settings::iid), "e562e4f0-d7fa-43ac-8d71-c05150499f00"},
      {"ICoreWebView2Settings2", text_of(ICoreWebView2Settings2::iid),
       "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a"},
      {"ICoreWebView2Settings3", text_of(ICoreWebView2Settings3::iid),
       "fdb5ab74-af33-4854-84f0-0a631deb5eba"},
      {"ICoreWebView2Deferral", text_of(ICoreWebView2Deferral::iid), "c10e7f7b-b585-46f0-a623-8befbf3e4ee0"},
      {"ICoreWebView2HttpRequestHeaders", text_of(ICoreWebView2HttpRequestHeaders::iid),
       "e86cac0e-5523-465c-b536-8fb9fc8c8c60"},
      {"ICoreWebView2HttpResponseHeaders", text_of(ICoreWebView2HttpResponseHeaders::iid),
       "03c5ff5a-9b45-4a88-881c-89a9f328619c"},
      {"ICoreWebView2WebResourceRequest", text_of(ICoreWebView2WebResourceRequest::iid),
       "97055cd4-512c-4264-8b5f-e3f446cea6a5"},
      {"ICoreWebView2WebResourceResponse", text_of(ICoreWebView2WebResourceResponse::iid),
       "aafcc94f-fa27-48fd-97df-830ef75aaec9"},
      {"ICoreWebView2WebResourceRequestedEventArgs", text_of(ICoreWebView2WebResourceRequestedEventArgs::iid),
       "453e667f-12c7-49d4-be6d-ddbe7956f57a"},
      {"ICoreWebView2NavigationStartingEventArgs", text_of(ICoreWebView2NavigationStartingEventArgs::iid),
       "5b495469-e119-438a-9b18-7604f25f2e49"},
      {"ICoreWebView2NewWindowRequestedEventArgs", text_of(ICoreWebView2NewWindowRequestedEventArgs::iid),
       "34acb11c-fc37-4418-9132-f9c21d1eafb9"},
      {"ICoreWebView2ProcessFailedEventArgs", text_of(ICoreWebView2ProcessFailedEventArgs::iid),
       "8155a9a4-1474-4a86-8cae-151b0fa6b8ca"},
      {"ICoreWebView2WebMessageReceivedEventArgs", text_of(ICoreWebView2WebMessageReceivedEventArgs::iid),
       "0f99a40c-e962-4207-9e92-e3d542eff849"},
      {"ICoreWebView2ScriptDialogOpeningEventArgs", text_of(ICoreWebView2ScriptDialogOpeningEventArgs::iid),
       "7390bb70-abe0-4843-9529-f143b31b03d6"},
      {"ICoreWebView2Environment5", text_of(ICoreWebView2Environment5::iid),
       "319e423d-e0d7-4b8d-9254-ae9475de9b17"},
      {"ICoreWebView2BrowserProcessExitedEventHandler",
       text_of(ICoreWebView2BrowserProcessExitedEventHandler::iid), "fa504257-a216-4911-a860-fe8825712861"},
      {"ICoreWebView2BrowserProcessExitedEventArgs", text_of(ICoreWebView2BrowserProcessExitedEventArgs::iid),
       "1f00663f-af8c-4782-9cdd-dd01c52e34cb"},
  };
  for (const auto& f : facts) EXPECT_EQ(f.declared, f.header) << f.name;
}

TEST(WebView2Api, HandlersInvokeInSlotThree) {
  expect_slots({
      slot("environment completed", 3, &ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke),
      slot("controller completed", 3, &ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke),
      slot("script added", 3, &ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke),
      slot("script executed", 3, &ICoreWebView2ExecuteScriptCompletedHandler::Invoke),
      slot("navigation starting", 3, &ICoreWebView2NavigationStartingEventHandler::Invoke),
      slot("new window", 3, &ICoreWebView2NewWindowRequestedEventHandler::Invoke),
      slot("process failed", 3, &ICoreWebView2ProcessFailedEventHandler::Invoke),
      slot("script dialog", 3, &ICoreWebView2ScriptDialogOpeningEventHandler::Invoke),
      slot("web message", 3, &ICoreWebView2WebMessageReceivedEventHandler::Invoke),
      slot("resource requested", 3, &ICoreWebView2WebResourceRequestedEventHandler::Invoke),
      slot("deferral", 3, &ICoreWebView2Deferral::Complete),
      slot("browser process exited", 3, &ICoreWebView2BrowserProcessExitedEventHandler::Invoke),
  });
}

TEST(WebView2Api, EnvironmentAndOptionsSlots) {
  expect_slots({
      slot("CreateCoreWebView2Controller", 3, &ICoreWebView2Environment::CreateCoreWebView2Controller),
      slot("CreateWebResourceResponse", 4, &ICoreWebView2Environment::CreateWebResourceResponse),
      slot("get_BrowserVersionString", 5, &ICoreWebView2Environment::get_BrowserVersionString),
      slot("remove_NewBrowserVersionAvailable", 7,
           &ICoreWebView2Environment::unused_remove_NewBrowserVersionAvailable),
      // Environment2 (1), 3 (2) and 4 (1) come between.
      slot("add_BrowserProcessExited", 12, &ICoreWebView2Environment5::add_BrowserProcessExited),
      slot("remove_BrowserProcessExited", 13, &ICoreWebView2Environment5::remove_BrowserProcessExited),
      slot("get_BrowserProcessExitKind", 3,
           &ICoreWebView2BrowserProcessExitedEventArgs::get_BrowserProcessExitKind),
      slot("get_BrowserProcessId", 4, &ICoreWebView2BrowserProcessExitedEventArgs::get_BrowserProcessId),

      slot("get_AdditionalBrowserArguments", 3,
           &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments),
      slot("get_Language", 5, &ICoreWebView2EnvironmentOptions::get_Language),
      slot("get_TargetCompatibleBrowserVersion", 7,
           &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion),
      slot("put_TargetCompatibleBrowserVersion", 8,
           &ICoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion),
      slot("get_AllowSingleSignOnUsingOSPrimaryAccount", 9,
           &ICoreWebView2EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount),
      slot("put_AllowSingleSignOnUsingOSPrimaryAccount", 10,
           &ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount),

      slot("GetCustomSchemeRegistrations", 3,
           &ICoreWebView2EnvironmentOptions4::GetCustomSchemeRegistrations),
      slot("SetCustomSchemeRegistrations", 4,
           &ICoreWebView2EnvironmentOptions4::SetCustomSchemeRegistrations),

      slot("get_SchemeName", 3, &ICoreWebView2CustomSchemeRegistration::get_SchemeName),
      slot("get_TreatAsSecure", 4, &ICoreWebView2CustomSchemeRegistration::get_TreatAsSecure),
      slot("put_TreatAsSecure", 5, &ICoreWebView2CustomSchemeRegistration::put_TreatAsSecure),
      slot("GetAllowedOrigins", 6, &ICoreWebView2CustomSchemeRegistration::GetAllowedOrigins),
      slot("SetAllowedOrigins", 7, &ICoreWebView2CustomSchemeRegistration::SetAllowedOrigins),
      slot("get_HasAuthorityComponent", 8, &ICoreWebView2CustomSchemeRegistration::get_HasAuthorityComponent),
      slot("put_HasAuthorityComponent", 9, &ICoreWebView2CustomSchemeRegistration::put_HasAuthorityComponent),
  });
}

TEST(WebView2Api, ControllerSlots) {
  expect_slots({
      slot("get_IsVisible", 3, &ICoreWebView2Controller::get_IsVisible),
      slot("put_IsVisible", 4, &ICoreWebView2Controller::put_IsVisible),
      slot("get_Bounds", 5, &ICoreWebView2Controller::get_Bounds),
      slot("put_Bounds", 6, &ICoreWebView2Controller::put_Bounds),
      slot("MoveFocus", 12, &ICoreWebView2Controller::MoveFocus),
      slot("NotifyParentWindowPositionChanged", 23,
           &ICoreWebView2Controller::NotifyParentWindowPositionChanged),
      slot("Close", 24, &ICoreWebView2Controller::Close),
      slot("get_CoreWebView2", 25, &ICoreWebView2Controller::get_CoreWebView2),
      slot("get_DefaultBackgroundColor", 26, &ICoreWebView2Controller2::get_DefaultBackgroundColor),
      slot("put_DefaultBackgroundColor", 27, &ICoreWebView2Controller2::put_DefaultBackgroundColor),
  });
}

TEST(WebView2Api, SettingsSlots) {
  expect_slots({
      slot("get_IsScriptEnabled", 3, &ICoreWebView2Settings::get_IsScriptEnabled),
      slot("put_IsScriptEnabled", 4, &ICoreWebView2Settings::put_IsScriptEnabled),
      slot("put_IsWebMessageEnabled", 6, &ICoreWebView2Settings::put_IsWebMessageEnabled),
      slot("put_AreDefaultScriptDialogsEnabled", 8,
           &ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled),
      slot("put_IsStatusBarEnabled", 10, &ICoreWebView2Settings::put_IsStatusBarEnabled),
      slot("put_AreDevToolsEnabled", 12, &ICoreWebView2Settings::put_AreDevToolsEnabled),
      slot("put_AreDefaultContextMenusEnabled", 14,
           &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled),
      slot("put_AreHostObjectsAllowed", 16, &ICoreWebView2Settings::put_AreHostObjectsAllowed),
      slot("put_IsZoomControlEnabled", 18, &ICoreWebView2Settings::put_IsZoomControlEnabled),
      slot("put_IsBuiltInErrorPageEnabled", 20, &ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled),
      slot("put_UserAgent", 22, &ICoreWebView2Settings2::unused_put_UserAgent),
      slot("get_AreBrowserAcceleratorKeysEnabled", 23,
           &ICoreWebView2Settings3::get_AreBrowserAcceleratorKeysEnabled),
      slot("put_AreBrowserAcceleratorKeysEnabled", 24,
           &ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled),
  });
}

TEST(WebView2Api, WebViewSlots) {
  expect_slots({
      slot("get_Settings", 3, &ICoreWebView2::get_Settings),
      slot("Navigate", 5, &ICoreWebView2::Navigate),
      slot("add_NavigationStarting", 7, &ICoreWebView2::add_NavigationStarting),
      slot("remove_NavigationStarting", 8, &ICoreWebView2::remove_NavigationStarting),
      slot("add_FrameNavigationStarting", 17, &ICoreWebView2::add_FrameNavigationStarting),
      slot("remove_FrameNavigationStarting", 18, &ICoreWebView2::remove_FrameNavigationStarting),
      slot("add_ScriptDialogOpening", 21, &ICoreWebView2::add_ScriptDialogOpening),
      slot("remove_ScriptDialogOpening", 22, &ICoreWebView2::remove_ScriptDialogOpening),
      slot("add_ProcessFailed", 25, &ICoreWebView2::add_ProcessFailed),
      slot("remove_ProcessFailed", 26, &ICoreWebView2::remove_ProcessFailed),
      slot("AddScriptToExecuteOnDocumentCreated", 27, &ICoreWebView2::AddScriptToExecuteOnDocumentCreated),
      slot("ExecuteScript", 29, &ICoreWebView2::ExecuteScript),
      slot("Reload", 31, &ICoreWebView2::Reload),
      slot("PostWebMessageAsJson", 32, &ICoreWebView2::PostWebMessageAsJson),
      slot("add_WebMessageReceived", 34, &ICoreWebView2::add_WebMessageReceived),
      slot("remove_WebMessageReceived", 35, &ICoreWebView2::remove_WebMessageReceived),
      slot("add_NewWindowRequested", 44, &ICoreWebView2::add_NewWindowRequested),
      slot("remove_NewWindowRequested", 45, &ICoreWebView2::remove_NewWindowRequested),
      slot("add_WebResourceRequested", 55, &ICoreWebView2::add_WebResourceRequested),
      slot("remove_WebResourceRequested", 56, &ICoreWebView2::remove_WebResourceRequested),
      slot("AddWebResourceRequestedFilter", 57, &ICoreWebView2::AddWebResourceRequestedFilter),
      slot("remove_WindowCloseRequested", 60, &ICoreWebView2::unused_remove_WindowCloseRequested),
  });
}

TEST(WebView2Api, EventArgumentSlots) {
  expect_slots({
      slot("HttpRequestHeaders::GetHeader", 3, &ICoreWebView2HttpRequestHeaders::GetHeader),
      slot("HttpRequestHeaders::Contains", 5, &ICoreWebView2HttpRequestHeaders::Contains),
      slot("HttpRequestHeaders::GetIterator", 8, &ICoreWebView2HttpRequestHeaders::unused_GetIterator),
      slot("HttpResponseHeaders::AppendHeader", 3, &ICoreWebView2HttpResponseHeaders::AppendHeader),
      slot("HttpResponseHeaders::Contains", 4, &ICoreWebView2HttpResponseHeaders::Contains),
      slot("HttpResponseHeaders::GetHeader", 5, &ICoreWebView2HttpResponseHeaders::GetHeader),
      slot("HttpResponseHeaders::GetIterator", 7, &ICoreWebView2HttpResponseHeaders::unused_GetIterator),

      slot("Request::get_Uri", 3, &ICoreWebView2WebResourceRequest::get_Uri),
      slot("Request::get_Method", 5, &ICoreWebView2WebResourceRequest::get_Method),
      slot("Request::get_Headers", 9, &ICoreWebView2WebResourceRequest::get_Headers),
      slot("Response::get_Content", 3, &ICoreWebView2WebResourceResponse::get_Content),
      slot("Response::put_Content", 4, &ICoreWebView2WebResourceResponse::put_Content),
      slot("Response::get_Headers", 5, &ICoreWebView2WebResourceResponse::get_Headers),
      slot("Response::get_StatusCode", 6, &ICoreWebView2WebResourceResponse::get_StatusCode),
      slot("Response::put_StatusCode", 7, &ICoreWebView2WebResourceResponse::put_StatusCode),
      slot("Response::get_ReasonPhrase", 8, &ICoreWebView2WebResourceResponse::get_ReasonPhrase),
      slot("Response::put_ReasonPhrase", 9, &ICoreWebView2WebResourceResponse::put_ReasonPhrase),
      slot("ResourceRequested::get_Request", 3, &ICoreWebView2WebResourceRequestedEventArgs::get_Request),
      slot("ResourceRequested::get_Response", 4, &ICoreWebView2WebResourceRequestedEventArgs::get_Response),
      slot("ResourceRequested::put_Response", 5, &ICoreWebView2WebResourceRequestedEventArgs::put_Response),
      slot("ResourceRequested::GetDeferral", 6, &ICoreWebView2WebResourceRequestedEventArgs::GetDeferral),
      slot("ResourceRequested::get_ResourceContext", 7,
           &ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext),

      slot("NavigationStarting::get_Uri", 3, &ICoreWebView2NavigationStartingEventArgs::get_Uri),
      slot("NavigationStarting::get_IsUserInitiated", 4,
           &ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated),
      slot("NavigationStarting::get_IsRedirected", 5,
           &ICoreWebView2NavigationStartingEventArgs::get_IsRedirected),
      slot("NavigationStarting::get_Cancel", 7, &ICoreWebView2NavigationStartingEventArgs::get_Cancel),
      slot("NavigationStarting::put_Cancel", 8, &ICoreWebView2NavigationStartingEventArgs::put_Cancel),
      slot("NavigationStarting::get_NavigationId", 9,
           &ICoreWebView2NavigationStartingEventArgs::get_NavigationId),

      slot("NewWindow::get_Uri", 3, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri),
      slot("NewWindow::put_Handled", 6, &ICoreWebView2NewWindowRequestedEventArgs::put_Handled),
      slot("NewWindow::get_Handled", 7, &ICoreWebView2NewWindowRequestedEventArgs::get_Handled),
      slot("NewWindow::get_WindowFeatures", 10,
           &ICoreWebView2NewWindowRequestedEventArgs::unused_get_WindowFeatures),

      slot("ProcessFailed::get_ProcessFailedKind", 3,
           &ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind),

      slot("WebMessage::get_Source", 3, &ICoreWebView2WebMessageReceivedEventArgs::get_Source),
      slot("WebMessage::get_WebMessageAsJson", 4,
           &ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson),
      slot("WebMessage::TryGetWebMessageAsString", 5,
           &ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString),

      slot("ScriptDialog::get_Uri", 3, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Uri),
      slot("ScriptDialog::get_Kind", 4, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Kind),
      slot("ScriptDialog::get_Message", 5, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Message),
      slot("ScriptDialog::Accept", 6, &ICoreWebView2ScriptDialogOpeningEventArgs::Accept),
      slot("ScriptDialog::GetDeferral", 10, &ICoreWebView2ScriptDialogOpeningEventArgs::GetDeferral),
  });
}

// The value types the runtime takes by value must have its sizes.
TEST(WebView2Api, ValueTypes) {
  EXPECT_EQ(sizeof(EventToken), 8u);
  EXPECT_EQ(sizeof(Color), 4u);
  EXPECT_EQ(sizeof(ResourceContext), 4u);
  EXPECT_EQ(static_cast<int>(script_dialog_confirm), 1);
  EXPECT_EQ(static_cast<int>(process_failed_render_exited), 1);
}

}  // namespace
}  // namespace veilora::shell::win32::webview2
