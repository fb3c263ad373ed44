import QtQuick
import QtQuick.Controls.Basic

// A category chip of the Studio page's filter row: plum capsule with white text when selected.
AbstractButton {
    id: chip

    property bool selected: false
    readonly property string keyGroup: "filter"

    Keys.onLeftPressed: Keyboard.arrow(chip, -1)
    Keys.onRightPressed: Keyboard.arrow(chip, 1)

    leftPadding: 13
    rightPadding: 13
    topPadding: 8
    bottomPadding: 8
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: Keyboard.press(chip)

    contentItem: Text {
        text: chip.text
        font: Theme.font(11, Font.Medium)
        color: chip.selected ? Theme.white : Theme.plum
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? Theme.plum : "transparent"
        FocusRing {
            shown: chip.visualFocus
            outset: 3
            radius: parent.radius + outset
        }
    }
}
