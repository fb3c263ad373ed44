import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// A labelled switch that shows `on` and hands each flip to `flipped`; it keeps showing `on`, so
// a flip shows once the owner of the value has taken it.
RowLayout {
    id: row

    property alias text: label.text
    property bool on: false
    // The switch's objectName, for finding it.
    property string switchName: ""

    signal flipped(bool value)

    spacing: 12

    Label {
        id: label
        Layout.fillWidth: true
        font: Palette.font(13)
        color: Palette.plum
        wrapMode: Text.Wrap
    }
    Switch {
        id: control
        objectName: row.switchName
        checked: row.on
        padding: 0
        spacing: 0
        Accessible.name: label.text
        onToggled: {
            const value = checked
            checked = Qt.binding(() => row.on)
            row.flipped(value)
        }

        indicator: Rectangle {
            implicitWidth: 38
            implicitHeight: 22
            x: control.leftPadding
            y: (control.height - height) / 2
            radius: height / 2
            color: control.checked ? Palette.plum : Palette.alpha(Palette.plum, 0.16)
            border.width: control.visualFocus ? 2 : 0
            border.color: Palette.alpha(Palette.plum, 0.45)

            Rectangle {
                width: 18
                height: 18
                y: 2
                x: control.checked ? parent.width - width - 2 : 2
                radius: 9
                color: Palette.white
                border.width: 1
                border.color: Palette.alpha(Palette.black, 0.08)
            }
        }
        contentItem: Item {}
    }
}
