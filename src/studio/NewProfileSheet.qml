import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The sheet that makes a new profile. Shown while the view's showNewProfile is true; the typed
// name stays in the view's newName between showings.
WindowModal {
    id: sheet
    objectName: "newProfileSheet"

    required property var store
    required property var view

    width: 400
    padding: 30

    shown: view.showNewProfile
    onDismissed: view.showNewProfile = false
    onOpened: nameField.forceActiveFocus()

    title: "Make room for someone."
    defaultButton: createButton

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 18
        Keys.onPressed: event => sheet.returnKey(event)

        Label {
            Layout.fillWidth: true
            text: sheet.title
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(25, Font.DemiBold, Theme.serif)
            color: Qt.rgba(0, 0, 0, 0.85)
            wrapMode: Text.Wrap
        }
        Label {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: "Each profile has its own internet code. Your friend should open the updated app on their own " +
                  PlatformNouns.computer + "."
            font: Theme.font(13)
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        ComfortableInput {
            id: nameField
            objectName: "newNameField"
            Layout.fillWidth: true
            placeholderText: "Their nickname"
            Accessible.name: placeholderText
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
                id: createButton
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
