#pragma once
// The two ways the tray, the hotkey and a second start act on the main window.

#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

// Clicks the page's lock button, if the page has one yet.
inline constexpr std::string_view LOCK_TRIGGER_SCRIPT =
    "(function(){var b=document.getElementById('btnLock'); if(b){b.click();}})();";

// Reports the page's lock state (the body class is-locked) to the host through
// set_lock_state: once at DOMContentLoaded, then on every change. Reads the
// page-side API object (identity.hpp's API_GLOBAL) at each call.
inline constexpr std::string_view LOCK_BRIDGE_SCRIPT =
    "(function(){\n"
    "'use strict';\n"
    "window.__lockBridgeState=null;\n"
    "function invokeCmd(cmd,args){\n"
    "try{\n"
    "var api=window.__VEILORA__;\n"
    "if(api&&api.core&&typeof api.core.invoke==='function'){return api.core.invoke(cmd,args);}\n"
    "if(api&&typeof api.invoke==='function'){return api.invoke(cmd,args);}\n"
    "}catch(e){}\n"
    "return Promise.resolve(null);\n"
    "}\n"
    "function syncLockState(){\n"
    "var state=document.body.classList.contains('is-locked');\n"
    "if(state===window.__lockBridgeState){return;}\n"
    "window.__lockBridgeState=state;\n"
    "invokeCmd('set_lock_state',{locked:state});\n"
    "}\n"
    "document.addEventListener('DOMContentLoaded',function(){\n"
    "window.__lockBridgeState=null;\n"
    "try{\n"
    "new MutationObserver(syncLockState).observe(document.body,{attributes:true,attributeFilter:['class']});\n"
    "}catch(e){}\n"
    "syncLockState();\n"
    "});\n"
    "})();\n";

// Brings the main window to the desktop in view, shows, restores from
// minimized and focuses it, in that order, dropping every error. Any thread
// may call it: each step goes through on_main_window, so from another thread
// the steps are posted in order.
void show_main_window(shell::App& app);

// show_main_window, then answers a dialog the page has open as cancelled, then
// evaluates LOCK_TRIGGER_SCRIPT in its page without waiting for it.
void lock_now(shell::App& app);

}  // namespace veilora
