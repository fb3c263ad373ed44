import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A bordered button of the window's large size (`small` for the small size); `destructive`
// writes its title in red.
Button {
    id: button

    property bool small: false
    property bool destructive: false

    font: Theme.font(small ? 11 : 13)
    leftPadding: small ? 8 : 14
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    implicitHeight: small ? 22 : 30
    Accessible.name: text
    Accessible.onPressAction: Keyboard.press(button)
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.destructive ? "#D92D20" : Theme.plum
        opacity: button.enabled ? 1 : 0.4
        Accessible.ignored: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: button.small ? 5 : 7
        color: button.down ? Theme.alpha(Theme.plum, 0.08) : Theme.white
        border.width: button.visualFocus ? 2 : 1
        border.color: Theme.alpha(Theme.plum, button.visualFocus ? 0.45 : 0.18)
        opacity: button.enabled ? 1 : 0.6
    }
}
