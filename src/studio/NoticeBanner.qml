import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The store's notice with a button that empties it.
Rectangle {
    id: banner

    required property var store

    color: Theme.alpha(Theme.plum, 0.07)
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12

        Label {
            objectName: "noticeText"
            Layout.fillWidth: true
            text: banner.store.notice
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            font: Theme.font(12)
            color: Theme.plum
            wrapMode: Text.Wrap
        }
        AbstractButton {
            id: closeButton
            objectName: "noticeClose"
            padding: 2
            contentItem: Symbol {
                name: "xmark"
                size: 10
                color: Theme.plum
            }
            Accessible.name: "Close"
            Accessible.onPressAction: Keyboard.press(closeButton)
            Accessible.ignored: !visible
            background: Item {
                FocusRing {
                    shown: closeButton.visualFocus
                    outset: 2
                    radius: 4
                }
            }
            onClicked: banner.store.notice = ""
        }
    }
}
