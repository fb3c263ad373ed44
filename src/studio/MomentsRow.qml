import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// One received moment: the sender's still character, name, text and date when the sender is
// among the people, then the gesture and a play symbol. The whole row is the button.
AbstractButton {
    id: row

    property bool senderKnown: false
    property string senderName: ""
    property var senderAvatar
    property string gesture: "idle"
    property string message: ""
    // The date as words relative to now.
    property string when: ""

    padding: 14
    focusPolicy: Qt.StrongFocus
    Accessible.onPressAction: Keyboard.press(row)
    Accessible.name: senderKnown ? senderName + ", " + message + ", " + when
                                 : Catalogue.gestureTitle(gesture)

    background: Rectangle {
        color: Theme.white
        radius: 15
        FocusRing {
            shown: row.visualFocus
            radius: parent.radius
        }
    }

    contentItem: RowLayout {
        spacing: 20
        opacity: row.pressed ? 0.55 : 1

        AvatarCanvas {
            objectName: "momentSender"
            visible: row.senderKnown
            Layout.preferredWidth: 80
            Layout.preferredHeight: 90
            avatar: row.senderAvatar
            gesture: "idle"
            start: 0
            reduced: false
            animated: false
            Accessible.ignored: true
        }
        ColumnLayout {
            id: texts
            visible: row.senderKnown
            spacing: 8
            Layout.fillWidth: true
            // As wide as its longest line, so that the flexible space takes the rest.
            Layout.maximumWidth: Math.ceil(implicitWidth)

            Label {
                objectName: "momentName"
                Layout.fillWidth: true
                text: row.senderName
                Accessible.ignored: true
                font: Theme.font(13, Font.DemiBold)
                color: Theme.plum
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "momentText"
                Layout.fillWidth: true
                text: row.message
                Accessible.ignored: true
                font: Theme.font(17, Font.Normal, Theme.serif)
                color: Theme.plum
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "momentDate"
                Layout.fillWidth: true
                text: row.when
                Accessible.ignored: true
                font: Theme.font(10)
                color: Theme.muted
                wrapMode: Text.Wrap
            }
        }
        Item {
            Layout.fillWidth: true
        }
        Symbol {
            objectName: "momentGesture"
            name: Catalogue.gestureSymbol(row.gesture)
            color: Theme.plum
            size: 16
        }
        Symbol {
            objectName: "momentPlay"
            name: "play.circle"
            color: Theme.plum
            size: 25
        }
    }
}
