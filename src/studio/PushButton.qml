import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A bordered push button of regular size; `prominent` fills it with `tint` and writes in white.
Button {
    id: button

    property bool prominent: false
    property color tint: Theme.plum
    // Ink of a plain button's label (a destructive one passes a red).
    property color ink: Theme.black

    font: Theme.font(13)
    leftPadding: 14
    rightPadding: 14
    topPadding: 5
    bottomPadding: 5
    Accessible.name: text
    Accessible.onPressAction: Keyboard.press(button)
    contentItem: Label {
        text: button.text
        font: button.font
        color: button.prominent ? Theme.white : button.ink
        Accessible.ignored: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 70
        implicitHeight: 26
        radius: 6
        color: button.prominent ? (button.down ? Qt.darker(button.tint, 1.15) : button.tint)
                                : (button.down ? "#E8E6E9" : Theme.white)
        border.width: button.prominent ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.14)
        FocusRing {
            shown: button.visualFocus
            outset: button.prominent ? 3 : 0
            radius: parent.radius + outset
        }
    }
}
