pragma Singleton
import QtQuick

// What a key does to a control, where Qt Quick's own handling falls short of the desktop's.
QtObject {
    // Presses `button` as a click does (Return and Enter, which Qt Quick 6.4 leaves to Space).
    function press(button) {
        if (!button.enabled)
            return
        if (button.checkable) {
            button.toggle()
            button.toggled()
        }
        button.clicked()
    }

    // Moves the focus `step` places through the shown, enabled siblings of `item` that share its
    // `keyGroup` (the chips, the cards, the styles, the gestures), as arrow keys do in a group.
    function arrow(item, step) {
        const peers = []
        const siblings = item.parent.children
        for (let i = 0; i < siblings.length; ++i) {
            const c = siblings[i]
            if (c.keyGroup === item.keyGroup && c.visible && c.enabled)
                peers.push(c)
        }
        const next = peers[peers.indexOf(item) + step]
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }
}
