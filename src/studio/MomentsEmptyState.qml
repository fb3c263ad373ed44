import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// What the moments list shows before the first moment arrives.
Item {
    id: empty

    implicitHeight: content.implicitHeight + 140

    ColumnLayout {
        id: content
        x: 70
        y: 70
        width: empty.width - 140
        spacing: 16

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "bubble.left.and.bubble.right"
            color: Theme.plum
            size: 36
        }
        Label {
            Layout.fillWidth: true
            text: "Your next hello belongs here."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            font: Theme.font(24, Font.Normal, Theme.serif)
            color: Theme.plum
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            Layout.fillWidth: true
            text: "Connect with your friend’s internet code, then send a little hello."
            font: Theme.font(12)
            color: Theme.muted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
