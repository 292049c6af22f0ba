/*
 * Describes, as abstract C++ classes, the objects the program and the WebView2 runtime call each
 * other through. Creation runs in steps: an entry point takes an options object and reports an
 * environment to a completion handler, the environment reports a controller the same way, and the
 * controller hands out the view. From then on the view calls event handlers with an argument
 * object, which the handler reads and answers through. A derived interface continues the slots of
 * its base, so inserting, removing or reordering a virtual function shifts the later ones onto the
 * wrong runtime method, and the compiler does not notice.
 */
#pragma once
// The part of the Edge WebView2 COM interface the Windows backend talks to,
// declared here because the WebView2 SDK is not part of the build.
//
// What must match the runtime exactly is the binary interface: each
// interface's IID and the order of its methods in the vtable. Both are taken
// from the WebView2 1.0 release header and Microsoft's reference. A method the
// program never calls keeps its place as a placeholder named `unused_<name>`,
// declared without its parameters (it must still be a virtual function in the
// right position, so everything after it lands in the right slot).
// tests/win32/webview2_api_test.cpp holds every slot and IID used here
// against a table of those facts.
//
// Strings the runtime hands out (LPWSTR out-parameters) are allocated with
// CoTaskMemAlloc; the receiver frees them with CoTaskMemFree.

#include <windows.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

namespace veilora::shell::win32::webview2 {

// The runtime's event subscription cookie, passed by value.
struct EventToken {
  // Filled in by an add_ method and handed back unchanged to the matching remove_ method of the
  // same object. The host stores it next to that remove_ method, because the number alone does not
  // say which event it belongs to.
  std::int64_t value = 0;
};

// A colour, alpha first, passed by value (four bytes).
struct Color {
  // The order of the fields is the order in memory, and values are given by position: Color{255,
  // 0, 0, 0} is opaque black, Color{0, 255, 255, 255} fully transparent. Swapping two fields would
  // still compile.
  BYTE a, r, g, b;
};

// The fixed int type makes this four bytes wide in arguments and out-parameters, and lets a
// variable hold numbers that have no name here. That matters for get_ResourceContext, which can
// report kinds other than this one.
enum ResourceContext : int { resource_context_all = 0 };

// Named for the host's focus(), which moves focus into the page by a call and not by tabbing.
enum MoveFocusReason : int { move_focus_programmatic = 0 };

// The numbers come from the runtime through get_Kind, so they belong to the binary interface and
// cannot be renumbered.
enum ScriptDialogKind : int {
  script_dialog_alert = 0,
  script_dialog_confirm = 1,
  script_dialog_prompt = 2,
  script_dialog_beforeunload = 3,
};

// Decides the recovery in on_process_failed: 0 releases the view and builds it again, 1 and 2 load
// the page again, and 3 or a number not listed here is left to the runtime. The host sets its
// variable to 1 before asking, so a failed get_ProcessFailedKind leads to a reload; a variable
// starting at 0 would read as a lost browser process.
enum ProcessFailedKind : int {
  process_failed_browser_exited = 0,
  process_failed_render_exited = 1,
  process_failed_render_unresponsive = 2,
  process_failed_frame_render_exited = 3,
};

// The handlers below come before the interfaces they mention. They use them through pointers
// alone, so an incomplete type is enough.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2ScriptDialogOpeningEventArgs;
struct ICoreWebView2CustomSchemeRegistration;
struct ICoreWebView2BrowserProcessExitedEventArgs;

// ------------------------------------------------------------ handlers (ours)

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // A static member takes no place in the object or its vtable, so an iid can sit inside each
  // interface without moving a slot. A handler object has to answer QueryInterface for this value
  // as well as for IUnknown.
  static constexpr GUID iid{0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
  // Slot 3, right after QueryInterface, AddRef and Release. The pointer is lent for the length of
  // the call, so a receiver that keeps the environment takes its own reference. The host checks
  // the pointer as well as the result before using it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};

// Second step of creation. The call can arrive after the host was closed, which is why the host's
// handler tests a weak reference and the closed flag before it touches any member.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID iid{0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};

// Reports one script registration. The host counts these down before it requests the page: with
// the API script and two document scripts the count starts at 3, and the third success calls
// Navigate. The first failure stops the chain.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr GUID iid{0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
  // The id names the script for a later removal; the host ignores it, as it keeps its scripts for
  // the life of the view.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr GUID iid{0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
  // result_json is the script's value as JSON text. The host uses the call just as a sign that the
  // script has finished: eval_then runs its continuation whatever the result is.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR result_json) = 0;
};

// Serves both top-level and frame navigations, and the arguments do not say which. The host
// therefore subscribes two separate handler objects, one that checks the address and one that
// refuses outright.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID iid{0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
  static constexpr GUID iid{0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// The runtime raises this event only while its own script dialogs are switched off in the
// settings.
struct ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown {
  static constexpr GUID iid{0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ScriptDialogOpeningEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID iid{0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// The sender is the environment and not a view, since by this time the view's processes have
// ended. The host waits for this call before it creates a new environment on the same profile
// folder.
struct ICoreWebView2BrowserProcessExitedEventHandler : IUnknown {
  static constexpr GUID iid{0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                           ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

// Called for requests that match a filter added with AddWebResourceRequestedFilter; subscribing
// without a filter brings no calls.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr GUID iid{0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// ------------------------------------------------------------ environment

struct ICoreWebView2EnvironmentOptions : IUnknown {
  // Here the direction is reversed: the program supplies the object and the runtime calls the
  // getters to read it.
  static constexpr GUID iid{0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
  // The reader frees the string, so an implementation returns a fresh CoTaskMemAlloc copy on each
  // call, never a pointer to its own buffer.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // BOOL is a four-byte int. Writing bool here would change the size of what is stored through the
  // pointer.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// A separate interface on the same options object (not derived from the one
// above): the custom schemes the environment routes to WebResourceRequested.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  // Reached by QueryInterface from the options object. A class that implements both interfaces has
  // two vtables and two IUnknown bases, so its QueryInterface must return the pointer of the
  // matching base, and the same IUnknown pointer each time it is asked for that.
  static constexpr GUID iid{0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}};
  // The array is CoTaskMemAlloc'ed, each registration AddRef'ed for the caller.
  virtual HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) = 0;
  // The array and its elements stay the caller's. An implementation that keeps the registrations
  // copies the pointers and takes a reference on each.
  virtual HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) = 0;
};

struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  static constexpr GUID iid{0xd60ac92c, 0x37a6, 0x4b26, {0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb}};
  // The name has no setter, so the object that implements this interface must get it when it is
  // made.
  virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) = 0;
  // The array and each string are CoTaskMemAlloc'ed for the caller.
  virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) = 0;
  // The strings are lent for the call and need copying to be kept, whereas GetAllowedOrigins gives
  // away both the array and its strings.
  virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID iid{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
  // The returned HRESULT says only whether creation was started; the controller or a later error
  // goes to the handler. The caller has to deal with both, as start_environment does.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Takes all headers as one block of text, while AppendHeader on the finished response takes one
  // name and value. The response comes back with a reference the caller releases, and it does
  // nothing until it is passed to put_Response.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
  // To start using a placeholder, give it its full parameter list and its real name in the same
  // position. Called as declared, it would pass none of the arguments the runtime's method reads.
  virtual HRESULT STDMETHODCALLTYPE unused_add_NewBrowserVersionAvailable() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_NewBrowserVersionAvailable() = 0;
};

// Environment2 to 4 add one, two and one methods, in this order.
struct ICoreWebView2Environment5 : ICoreWebView2Environment {
  // The base fills slots 3 to 7 and the four placeholders 8 to 11, which puts
  // add_BrowserProcessExited at 12. A runtime without this interface refuses the iid; the host
  // then goes without the event and does not wait for it.
  static constexpr GUID iid{0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
  virtual HRESULT STDMETHODCALLTYPE unused_CreateWebResourceRequest() = 0;                 // 2
  virtual HRESULT STDMETHODCALLTYPE unused_CreateCoreWebView2CompositionController() = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE unused_CreateCoreWebView2PointerInfo() = 0;            // 3
  virtual HRESULT STDMETHODCALLTYPE unused_GetAutomationProviderForWindow() = 0;           // 4
  virtual HRESULT STDMETHODCALLTYPE
  add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler, EventToken* token) = 0;
  // Must be called on an environment while it is still held, so the host removes the subscription
  // before it drops its last references.
  virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventToken token) = 0;
};

enum BrowserProcessExitKind : int { browser_process_exit_normal = 0, browser_process_exit_failed = 1 };

struct ICoreWebView2BrowserProcessExitedEventArgs : IUnknown {
  static constexpr GUID iid{0x1f00663f, 0xaf8c, 0x4782, {0x9c, 0xdd, 0xdd, 0x01, 0xc5, 0x2e, 0x34, 0xcb}};
  // The host's handler reads neither value: the arrival of the event is all it needs.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(BrowserProcessExitKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
};

// ------------------------------------------------------------ controller

struct ICoreWebView2Controller : IUnknown {
  // Holds the window side of the view: place, visibility, focus and lifetime. Its own methods take
  // slots 3 to 25, so get_CoreWebView2 is reached at 25 only if every placeholder stays.
  static constexpr GUID iid{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  // The host also keeps the wanted state itself, because set_visible may be called before a
  // controller exists or while one is being rebuilt; set_up_view then applies it.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // In the client coordinates of the parent window, passed by value. A client area of 800 by 600
  // gives {0, 0, 800, 600}. The view does not follow its parent's size, so each resize needs a new
  // call.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ZoomFactorChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ZoomFactorChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_SetBoundsAndZoomFactor() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_MoveFocusRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_MoveFocusRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_GotFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_GotFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_LostFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_LostFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_AcceleratorKeyPressed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_AcceleratorKeyPressed() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ParentWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ParentWindow() = 0;
  // The controller does not notice by itself that the top-level window has moved; the host passes
  // that on from parent_moved().
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Ends the view even while references to it remain. The host removes its event subscriptions
  // first, closes, and only then releases view and controller, since the view no longer works
  // after this call.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Returns a reference the caller releases. The host takes a success with a null pointer for
  // E_NOINTERFACE.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Continues at slots 26 and 27. The host treats it as optional: without it the view keeps the
  // runtime's default background.
  static constexpr GUID iid{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* color) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;
};

// ------------------------------------------------------------ settings

struct ICoreWebView2Settings : IUnknown {
  // Changes take effect at the next navigation, so set_up_view makes them before the page is
  // requested. It takes this object anew for each view it builds, because settings belong to one
  // view.
  static constexpr GUID iid{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* on) = 0;
  // Must stay on for the page to reach the host: with FALSE, WebMessageReceived is not raised and
  // calls from the page get no answer.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* on) = 0;
  // FALSE hands alert, confirm, prompt and beforeunload to ScriptDialogOpening; with TRUE the
  // runtime shows its own and the host's dialog code is never called.
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* on) = 0;
  // The one pair of this interface that set_up_view leaves at the runtime's default.
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL on) = 0;
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  // Declared for its two slots, 21 and 22: Settings3 derives from it, and without them the
  // accelerator key methods would land on the user agent ones.
  static constexpr GUID iid{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
  virtual HRESULT STDMETHODCALLTYPE unused_get_UserAgent() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_UserAgent() = 0;
};

// Browser accelerator keys (F5 reload, Ctrl+F find, Ctrl+P print, ...).
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  // Asked for with QueryInterface, and skipped by the host if the runtime does not know it; the
  // keys then keep their browser meaning.
  static constexpr GUID iid{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL on) = 0;
};

// ------------------------------------------------------------ the web view

struct ICoreWebView2 : IUnknown {
  // Slots 3 to 60. The methods the host calls are scattered among placeholders, for example
  // Navigate at 5, ExecuteScript at 29 and AddWebResourceRequestedFilter at 57, so a placeholder
  // lost near the top misdirects nearly everything after it.
  static constexpr GUID iid{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Source() = 0;
  // Success means the navigation was taken up, not that the page has loaded. NavigationStarting is
  // raised for it as for any other, so load_page notes the address before the call; otherwise the
  // host's own handler could not tell it from a navigation to refuse.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_NavigateToString() = 0;
  // The host's subscribe helper takes the add_ and remove_ methods as member pointers, so the
  // pairs it uses must keep this shape: a handler and an EventToken pointer to add, a token by
  // value to remove.
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, EventToken* token) = 0;
  // All remove_ methods the host uses on the view share this signature, which lets release_view
  // keep them in one list and call them in a loop.
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ContentLoading() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ContentLoading() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_SourceChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_SourceChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_HistoryChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_HistoryChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_NavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_NavigationCompleted() = 0;
  // Child frames' navigations: the same handler type as the top document's.
  virtual HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_FrameNavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_FrameNavigationCompleted() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_PermissionRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_PermissionRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                      EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken token) = 0;
  // Takes effect for documents created after the handler has reported success, which is why the
  // page is not requested earlier. The runtime also runs such scripts in child frames; the host
  // wraps its document scripts with top_frame_only for that reason.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() = 0;
  // Returns before the script has run. A failure here means the handler will not report anything,
  // so eval_then returns an error and its continuation is not called.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_CapturePreview() = 0;
  // The host does not reload this way after a renderer ends: it goes through load_page, which
  // notes the address for the navigation check first.
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The text must be valid JSON; the page receives the parsed value and not the string.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_PostWebMessageAsString() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_CallDevToolsProtocolMethod() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_BrowserProcessId() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_CanGoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_CanGoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetDevToolsProtocolEventReceiver() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_DocumentTitleChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_DocumentTitleChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_DocumentTitle() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_AddHostObjectToScript() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveHostObjectFromScript() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_ContainsFullScreenElementChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_ContainsFullScreenElementChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ContainsFullScreenElement() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken token) = 0;
  // Needed besides the subscription: the handler is called just for addresses that match a filter.
  // For the program's own scheme the environment options must have registered it too, and that can
  // be done only before the environment exists.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, ResourceContext context) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveWebResourceRequestedFilter() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_add_WindowCloseRequested() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_remove_WindowCloseRequested() = 0;
};

// ------------------------------------------------------------ event arguments

struct ICoreWebView2Deferral : IUnknown {
  // Keeps an event open after its handler has returned. Whoever takes one must call Complete on
  // every path, including cancel and shutdown, or the page goes on waiting for the answer.
  static constexpr GUID iid{0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
  static constexpr GUID iid{0xe86cac0e, 0x5523, 0x465c, {0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60}};
  // Fails when the request has no such header. The host takes that as an empty Origin and still
  // answers.
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetHeaders() = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_SetHeader() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_RemoveHeader() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetIterator() = 0;
};

struct ICoreWebView2HttpResponseHeaders : IUnknown {
  // The order differs from the request's headers: GetHeader is slot 5 here and 3 there, Contains 4
  // here and 5 there. The two declarations cannot be copied from each other.
  static constexpr GUID iid{0x03c5ff5a, 0x9b45, 0x4a88, {0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c}};
  virtual HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetHeaders() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetIterator() = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID iid{0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
  // The host answers a request only if the origin of this address equals its own; other requests
  // pass without a response from it.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Uri() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Method() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_Content() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_Content() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

// Note the order: the headers sit between the content and the status.
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID iid{0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  // The runtime reads the stream after the handler has returned, so it must own its bytes. The
  // host gives it a memory stream over a copy of the body.
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* phrase) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR phrase) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // A handler that returns without this call, and without a deferral, leaves the request to the
  // runtime's normal handling. The host does so when a step fails before it has a response.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  // Only for answers that come later. The host sets its response before returning and takes no
  // deferral.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(ResourceContext* context) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID iid{0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_RequestHeaders() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Has to be called before the handler returns, as these arguments offer no deferral. The host
  // also cancels when get_Uri fails, so an address it cannot read is refused.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID iid{0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_NewWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_NewWindow() = 0;
  // The setter comes before the getter here, as with NewWindow above and unlike the other
  // interfaces. Putting them in the usual order would make the host's put_Handled call the getter,
  // with TRUE taken for an address to write to.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_GetDeferral() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_WindowFeatures() = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  static constexpr GUID iid{0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
  // The caller sets its variable beforehand, since a failing call may leave it untouched.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;
};

// Messages come from the top document only (child frames have no
// window.chrome.webview); Source is the URI of the document that sent it.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID iid{0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
  // Passed on to answer_web_message together with the text; if it cannot be read, the host drops
  // the message.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Works for strings too, but then with quotes and escapes: the message hi arrives as "hi". The
  // host therefore tries TryGetWebMessageAsString first and comes here when that fails.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  // Fails with E_INVALIDARG when the message is not a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
  static constexpr GUID iid{0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}};
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) = 0;
  // OK for confirm (and prompt); not calling it answers Cancel.
  virtual HRESULT STDMETHODCALLTYPE Accept() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_DefaultText() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_get_ResultText() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ResultText() = 0;
  // Lets a handler return while its dialog is still open. The page's script stays blocked in
  // confirm() until Complete, and whether Accept was called by then decides the answer.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// ------------------------------------------------------------ entry points

// WebView2Loader.dll (documented).
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionStringFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

// A narrow string because GetProcAddress takes export names as char, and matches them with case.
// It belongs to CreateEnvironmentWithOptionsFn: the compiler cannot check a looked-up address
// against the type it is cast to.
inline constexpr char LOADER_CREATE_EXPORT[] = "CreateCoreWebView2EnvironmentWithOptions";
// Goes with GetAvailableBrowserVersionStringFn; the version it returns is the caller's to free.
inline constexpr char LOADER_VERSION_EXPORT[] = "GetAvailableCoreWebView2BrowserVersionString";

// EmbeddedBrowserWebView.dll of an installed or fixed-version runtime (not
// documented by Microsoft; see webview2_loader.cpp for what the program
// relies on).
enum RuntimeType : int { runtime_installed = 0, runtime_fixed_version = 1 };
using CreateEnvironmentInternalFn = HRESULT(STDAPICALLTYPE*)(
    bool check_running_instance, RuntimeType runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Goes with CreateEnvironmentInternalFn, which has two more leading parameters than the loader's
// function and no browser folder. Calling this export through the loader's type would shift every
// argument.
inline constexpr char CLIENT_CREATE_EXPORT[] = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace veilora::shell::win32::webview2
