import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tillowmere.Studio

// The sheet that makes a new profile. Shown while the view's showNewProfile is true; the typed
// name stays in the view's newName between showings.
Popup {
    id: sheet
    objectName: "newProfileSheet"

    required property var store
    required property var view

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: 400
    padding: 30
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    background: Rectangle {
        radius: 12
        color: Theme.paper
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
    }

    Connections {
        target: sheet.view
        function onShowNewProfileChanged() {
            if (sheet.view.showNewProfile)
                sheet.open()
            else
                sheet.close()
        }
    }
    // Closed by Escape as well as by its buttons.
    onClosed: view.showNewProfile = false
    onOpened: nameField.forceActiveFocus()

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 18

        Label {
            Layout.fillWidth: true
            text: "Make room for someone."
            font: Theme.font(25, Font.DemiBold, Theme.serif)
            color: Qt.rgba(0, 0, 0, 0.85)
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "Each profile has its own internet code. Your friend should open the updated app on their own Mac."
            font: Theme.font(13)
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        ComfortableInput {
            id: nameField
            objectName: "newNameField"
            Layout.fillWidth: true
            placeholderText: "Their nickname"
            text: sheet.view.newName
            onTextEdited: sheet.view.newName = text
        }
        RowLayout {
            Layout.fillWidth: true
            PushButton {
                objectName: "newProfileCancel"
                text: "Cancel"
                onClicked: sheet.view.showNewProfile = false
            }
            Item {
                Layout.fillWidth: true
            }
            PushButton {
                objectName: "newProfileCreate"
                text: "Create profile"
                prominent: true
                onClicked: {
                    sheet.store.addProfile(sheet.view.newName)
                    sheet.view.newName = ""
                    sheet.view.showNewProfile = false
                }
            }
        }
    }
}
