import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A standard push button of the settings page; `destructive` draws its title in red.
Button {
    id: button

    property bool destructive: false

    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    font: Theme.font(13)

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.destructive ? "#D92D20" : Theme.plum
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 30
        radius: 7
        color: button.down ? Theme.alpha(Theme.plum, 0.08) : Theme.white
        border.width: button.visualFocus ? 2 : 1
        border.color: Theme.alpha(Theme.plum, button.visualFocus ? 0.45 : 0.18)
    }
}
