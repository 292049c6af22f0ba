#pragma once
// The two scripts through which the host meets the page. The page keeps, for
// them, the lock button's id `btnLock` and the body class `is-locked`.

#include <string>
#include <string_view>

namespace veilora {

// Clicks the page's lock button, if the page has one yet.
inline constexpr std::string_view LOCK_TRIGGER_SCRIPT =
    "(function(){var b=document.getElementById('btnLock'); if(b){b.click();}})();";

// Marks the page's root element with the class is-painted-in-software, for a
// web view that paints in software: the page then gives up the looks that
// need composited layers (its frosted panels) for plain ones.
inline constexpr std::string_view SOFTWARE_PAINTING_SCRIPT =
    "(function(){var c='is-painted-in-software',d=document;"
    "if(d.documentElement){d.documentElement.classList.add(c);}"
    "else{d.addEventListener('DOMContentLoaded',function(){d.documentElement.classList.add(c);});}})();";

// Reports the page's lock state (the body class is-locked) to the host through
// set_lock_state: once at DOMContentLoaded, then on every change. Before
// each, and on every change of its own, the mask opacity the overlay shows
// (its --mask-alpha) through set_mask_opacity. Reaches the
// host through the page-side API object named API_GLOBAL (identity.hpp),
// looked up at each call.
const std::string& lock_bridge_script();

}  // namespace veilora
