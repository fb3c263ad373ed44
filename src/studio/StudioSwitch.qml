import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// A labelled switch of the window's large size that shows `on` and hands each flip to
// `flipped`; it keeps showing `on`, so a flip shows once the owner of the value has taken it.
RowLayout {
    id: row

    property alias text: label.text
    property alias font: label.font
    // A label too long for the row is cut unless the owner lets it wrap.
    property alias wrapMode: label.wrapMode
    property bool on: false
    // The switch's objectName, for finding it.
    property string switchName: ""

    signal flipped(bool value)

    spacing: 12

    Label {
        id: label
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        verticalAlignment: Text.AlignVCenter
        font: Theme.font(13)
        color: Theme.plum
        elide: Text.ElideRight
        // The switch carries the label as its name.
        Accessible.ignored: true
    }
    Switch {
        id: control
        objectName: row.switchName
        Layout.alignment: Qt.AlignVCenter
        checked: row.on
        padding: 0
        spacing: 0
        implicitWidth: 38
        implicitHeight: 22
        Accessible.name: label.text
        Accessible.onPressAction: Keyboard.press(control)
        Accessible.onToggleAction: Keyboard.press(control)
        onToggled: {
            const value = checked
            checked = Qt.binding(() => row.on)
            row.flipped(value)
        }

        indicator: Rectangle {
            implicitWidth: 38
            implicitHeight: 22
            x: 0
            y: 0
            radius: height / 2
            color: control.checked ? Theme.plum : Theme.alpha(Theme.plum, 0.16)
            border.width: control.visualFocus ? 2 : 0
            border.color: Theme.alpha(Theme.plum, 0.45)

            Rectangle {
                width: 18
                height: 18
                y: 2
                x: control.checked ? parent.width - width - 2 : 2
                radius: 9
                color: Theme.white
                border.width: 1
                border.color: Theme.alpha(Theme.black, 0.08)
            }
        }
        contentItem: Item {}
    }
}
