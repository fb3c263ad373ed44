import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// Asks before the active profile is deleted. Shown while the view's showDelete is true.
WindowModal {
    id: alert
    objectName: "deleteAlert"

    required property var store
    required property var view

    width: 300
    padding: 20
    panelColor: "#F2F2F2"

    shown: view.showDelete
    onDismissed: view.showDelete = false
    title: "Delete this internet profile?"
    // Deleting is never the default: the alert opens on Cancel, and Return presses the button
    // that has the focus.
    defaultButton: cancelButton
    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)

    ColumnLayout {
        width: alert.availableWidth
        spacing: 10
        Keys.onPressed: event => alert.returnKey(event)

        Label {
            Layout.fillWidth: true
            text: alert.title
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(13, Font.Bold)
            color: Qt.rgba(0, 0, 0, 0.85)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: "This deletes this profile and its exchanges from the internet service and this " +
                  PlatformNouns.computer + ". Other profiles remain."
            font: Theme.font(11)
            color: Qt.rgba(0, 0, 0, 0.85)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 8
            PushButton {
                id: cancelButton
                objectName: "deleteCancel"
                Layout.fillWidth: true
                text: "Cancel"
                onClicked: alert.view.showDelete = false
            }
            PushButton {
                objectName: "deleteConfirm"
                Layout.fillWidth: true
                text: "Delete"
                ink: "#D70015"
                onClicked: {
                    alert.view.showDelete = false
                    alert.store.deleteProfile()
                }
            }
        }
    }
}
