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
}
