/*
 * Builds the script that watches the page from inside and reports to the host. Mutation observers
 * on the body's class and the lock screen's style call the two sync functions, which remember the
 * last value sent in window globals and stay silent while it is unchanged. Those globals start as
 * null, which equals neither true, false nor a number, so the first sync reports whatever it
 * finds.
 */
#include "page_bridge.hpp"

#include "identity.hpp"

namespace veilora {

const std::string& lock_bridge_script() {
  // Put together on the first call and kept until the program ends, so the returned reference
  // stays valid. In the script, a --mask-alpha of 0.85 is sent as 85, and a missing lock screen or
  // a value that is no number sends no opacity.
  static const std::string script =
      std::string(
          "(function(){\n"
          "'use strict';\n"
          "window.__lockBridgeState=null;\n"
          "function invokeCmd(cmd,args){\n"
          "try{\n"
          "var api=window.") +
      std::string(API_GLOBAL) +
      ";\n"
      "if(api&&api.core&&typeof api.core.invoke==='function'){return api.core.invoke(cmd,args);}\n"
      "if(api&&typeof api.invoke==='function'){return api.invoke(cmd,args);}\n"
      "}catch(e){}\n"
      "return Promise.resolve(null);\n"
      "}\n"
      "function syncMaskOpacity(){\n"
      "var screen=document.getElementById('lockScreen');\n"
      "var alpha=screen?parseFloat(screen.style.getPropertyValue('--mask-alpha')):NaN;\n"
      "if(!isFinite(alpha)){return;}\n"
      "var opacity=Math.round(alpha*100);\n"
      "if(opacity===window.__lockBridgeOpacity){return;}\n"
      "window.__lockBridgeOpacity=opacity;\n"
      "invokeCmd('set_mask_opacity',{opacity:opacity});\n"
      "}\n"
      "function syncLockState(){\n"
      "syncMaskOpacity();\n"
      "var state=document.body.classList.contains('is-locked');\n"
      "if(state===window.__lockBridgeState){return;}\n"
      "window.__lockBridgeState=state;\n"
      "invokeCmd('set_lock_state',{locked:state});\n"
      "}\n"
      "document.addEventListener('DOMContentLoaded',function(){\n"
      "window.__lockBridgeState=null;\n"
      "window.__lockBridgeOpacity=null;\n"
      "try{\n"
      "new MutationObserver(syncLockState).observe(document.body,{attributes:true,attributeFilter:['class']});\n"
      "}catch(e){}\n"
      "try{\n"
      "var screen=document.getElementById('lockScreen');\n"
      "if(screen){new MutationObserver(syncMaskOpacity).observe(screen,{attributes:true,attributeFilter:['style']});}\n"
      "}catch(e){}\n"
      "syncLockState();\n"
      "});\n"
      "})();\n";
  return script;
}

}  // namespace veilora
