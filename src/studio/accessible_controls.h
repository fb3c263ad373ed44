#pragma once

namespace tillow::studio {

// Makes screen readers hear the studio's buttons, switches and pop-up choices as they are:
// Qt Quick 6.4 reports a disabled control as enabled and keeps a control's own role, so each
// of them gets an accessible interface of its own (once per process; the studio's plugin
// installs it).
void installAccessibleControls();

} // namespace tillow::studio
