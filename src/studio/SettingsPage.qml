import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The active profile's privacy switches, this computer's motion and desktop switches, the
// people with a way to remove each, how the internet service treats the user's data, and the
// way into deleting the internet profile.
Item {
    id: page
    objectName: "settingsPage"

    required property var store
    required property var view

    implicitHeight: column.implicitHeight

    // At most 700 wide with its inset, at the leading edge however wide the window.
    Item {
        id: column
        objectName: "settingsColumn"
        width: Math.min(page.width, 700)
        implicitHeight: content.implicitHeight + 60

        ColumnLayout {
            id: content
            x: 30
            y: 30
            width: column.width - 60
            spacing: 24

            Label {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "settingsTitle"
                Layout.fillWidth: true
                text: "Your space. Your pace."
                font: Theme.font(34, Font.Medium, Theme.serif)
                color: Theme.plum
                wrapMode: Text.Wrap
            }
            Label {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: "Being close should leave room to be yourself."
                font: Theme.font(13)
                color: Theme.muted
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "settingsCard"
                Layout.fillWidth: true
                implicitHeight: switches.implicitHeight + 48
                color: Theme.white
                radius: 16

                ColumnLayout {
                    id: switches
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 22

                    StudioSwitch {
                        Layout.fillWidth: true
                        switchName: "privatePreviewSwitch"
                        text: "Hide message text in previews"
                        on: page.store.me.privatePreview
                        onFlipped: value => page.store.setPrivatePreview(value)
                    }
                    StudioSwitch {
                        Layout.fillWidth: true
                        switchName: "pausedSwitch"
                        text: "Pause sharing"
                        on: page.store.me.paused
                        onFlipped: value => page.store.setPaused(value)
                    }
                    StudioSwitch {
                        Layout.fillWidth: true
                        switchName: "reduceMotionSwitch"
                        text: "Reduce motion"
                        on: page.store.reduceMotion
                        onFlipped: value => page.store.reduceMotion = value
                    }
                    StudioSwitch {
                        Layout.fillWidth: true
                        switchName: "ownAvatarSwitch"
                        text: "Show my desktop avatar"
                        on: page.store.ownAvatarVisible
                        onFlipped: value => page.store.ownAvatarVisible = value
                    }
                    Label {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: "Only hides your avatar on this " + PlatformNouns.computer +
                              ". Your connections stay visible, and your friends still receive your gestures."
                        font: Theme.font(12)
                        color: Theme.muted
                        wrapMode: Text.Wrap
                    }
                    StudioSwitch {
                        Layout.fillWidth: true
                        switchName: "companionVisibleSwitch"
                        text: "Show desktop characters"
                        on: page.store.companionVisible
                        onFlipped: value => page.store.companionVisible = value
                    }
                    Label {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: "Reduced motion keeps characters still. " + PlatformNouns.reduceMotionSetting +
                              " is also respected."
                        font: Theme.font(11)
                        color: Theme.muted
                        wrapMode: Text.Wrap
                    }
                }
            }

            Label {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "peopleHeading"
                Layout.fillWidth: true
                text: "Your people"
                font: Theme.font(23, Font.Normal, Theme.serif)
                color: Theme.plum
                wrapMode: Text.Wrap
            }
            Repeater {
                model: page.store.peopleModel
                delegate: RowLayout {
                    required property var model
                    required property int index

                    objectName: "personRow" + index
                    Layout.fillWidth: true

                    Label {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "personName"
                        Layout.fillWidth: true
                        text: model.name
                        font: Theme.font(13)
                        color: Theme.plum
                        elide: Text.ElideRight
                    }
                    StandardButton {
                        objectName: "removeConnection"
                        text: "Remove connection"
                        // The same label on every row; the person tells them apart.
                        Accessible.description: model.name
                        onClicked: page.store.disconnectFriend(model.id)
                    }
                }
            }
            Rectangle {
                objectName: "settingsDivider"
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.alpha(Theme.black, 0.1)
            }
            Label {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: "A little closer, anywhere."
                font: Theme.font(22, Font.Normal, Theme.serif)
                color: Theme.plum
                wrapMode: Text.Wrap
            }
            Label {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                id: statement
                objectName: "privacyStatement"
                Layout.fillWidth: true
                text: "Your profile, avatar, connections, and messages sync through the Tillowmere internet service. Messages arrive every few seconds while the app is running and remain available when you reopen it. Keep your invitation code private. Connections use HTTPS; messages are not end-to-end encrypted. Your private device credential is held in this " +
                      PlatformNouns.computer + "\u2019s " + PlatformNouns.keychain + "."
                font: Theme.font(12)
                color: Theme.muted
                wrapMode: Text.Wrap
                // 5 more between lines than the font's own line height.
                lineHeightMode: Text.FixedHeight
                lineHeight: statementMetrics.height + 5

                FontMetrics {
                    id: statementMetrics
                    font: statement.font
                }
            }
            StandardButton {
                objectName: "deleteProfile"
                text: "Delete this internet profile…"
                destructive: true
                onClicked: page.view.showDelete = true
            }
        }
    }
}
