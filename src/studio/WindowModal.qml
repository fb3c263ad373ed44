import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tillowmere.Studio

// A modal panel centred on the window: up while `shown` is true. Escape closes it too, and
// `dismissed` then tells the owner to put its flag down. Return presses the focused button,
// else `defaultButton` (a text field keeps its Return to itself). A dialog without header or
// footer: assistive technology reads it by its `title`, which the content shows itself.
Dialog {
    id: modal

    required property bool shown
    property color panelColor: Theme.paper
    property T.AbstractButton defaultButton: null
    signal dismissed

    header: null
    footer: null

    function returnKey(event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        const item = modal.contentItem.Window.activeFocusItem
        if (item instanceof T.AbstractButton)
            Keyboard.press(item)
        else if (!(item instanceof T.TextField) && defaultButton)
            Keyboard.press(defaultButton)
        event.accepted = true
    }

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.18)
    }

    background: Rectangle {
        radius: 12
        color: modal.panelColor
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
    }

    onShownChanged: shown ? open() : close()
    onClosed: {
        if (shown)
            dismissed()
    }
}
