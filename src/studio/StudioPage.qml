import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The Studio page: picking and shaping the character on the left, the gesture preview on the
// right. Everything shown is read from the store and every edit is one store call.
Item {
    id: page
    objectName: "studioPage"

    required property var store
    required property var view

    readonly property var me: store.me
    // The store keeps as many characters of a name.
    readonly property int nameLimit: store.nameLimit

    readonly property FocusReveal leftReveal: FocusReveal {
        flickable: leftScroll.contentItem
    }
    readonly property FocusReveal rightReveal: FocusReveal {
        flickable: rightScroll.contentItem
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            id: leftScroll
            objectName: "studioLeftColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 440
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                id: leftStack
                width: leftScroll.availableWidth
                spacing: 21

                // The stack's padding, as layout margins: none at the top.
                readonly property real side: 30

                ColumnLayout {
                    Layout.leftMargin: leftStack.side
                    Layout.rightMargin: leftStack.side
                    spacing: 7

                    Text {
                        text: "Find your little you."
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(34, Font.Medium, Theme.serif, -1)
                        color: Theme.plum
                    }
                    Text {
                        text: "Familiar faces. A little personality. Entirely yours."
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(12)
                        color: Theme.muted
                    }
                }

                RowLayout {
                    objectName: "studioFilterRow"
                    Layout.fillWidth: true
                    Layout.leftMargin: leftStack.side
                    Layout.rightMargin: leftStack.side
                    spacing: 8

                    Repeater {
                        model: ["All", "People", "Animals", "Fantasy"]
                        delegate: StudioFilterChip {
                            required property string modelData
                            objectName: "filterChip_" + modelData
                            text: modelData
                            selected: page.view.filter === modelData
                            onClicked: page.view.filter = modelData
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "studioFriendCount"
                        text: "12 friends"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(10)
                        color: Theme.muted
                    }
                }

                StudioCharacterGrid {
                    Layout.fillWidth: true
                    Layout.leftMargin: leftStack.side
                    Layout.rightMargin: leftStack.side
                    store: page.store
                    filter: page.view.filter
                }

                StudioTraitPanel {
                    objectName: "studioTraitPanel"
                    Layout.fillWidth: true
                    Layout.leftMargin: leftStack.side
                    Layout.rightMargin: leftStack.side
                    visible: Catalogue.avatarIsHuman(page.me.avatar)
                    Accessible.ignored: !visible
                    store: page.store
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: leftStack.side
                    Layout.rightMargin: leftStack.side
                    spacing: 8

                    Text {
                        text: "YOUR NAME"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(12, Font.DemiBold, Theme.sans, 1)
                        color: Theme.plum
                    }
                    ComfortableInput {
                        id: nameField
                        objectName: "studioNameField"
                        Layout.fillWidth: true
                        Layout.maximumWidth: 280
                        placeholderText: "Nickname"
                        Accessible.name: "Nickname"
                        // Cuts what the user types, so the profile's name comes back as the
                        // field holds it and the caret stays where the user typed. Only while
                        // focused: a longer name from elsewhere is shown whole, and Qt reports a
                        // validator's cut as an edit, which would store it.
                        validator: activeFocus ? nameLimit : null
                        text: page.me.name
                        onTextEdited: page.store.setName(text)

                        GraphemeLimit {
                            id: nameLimit
                            limit: page.nameLimit
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: leftStack.side
                    Layout.rightMargin: leftStack.side
                    Layout.bottomMargin: 28
                    text: "Changes save automatically and sync when connected."
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: Theme.font(10)
                    color: Theme.muted
                    wrapMode: Text.Wrap
                }
            }
        }

        Rectangle {
            objectName: "studioRule"
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.plum
            opacity: 0.08
        }

        ScrollView {
            id: rightScroll
            objectName: "studioRightColumn"
            Layout.preferredWidth: 340
            Layout.minimumWidth: 340
            Layout.maximumWidth: 340
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            contentWidth: availableWidth
            // The indicator runs in the margin beside the column, where it covers none of the
            // column's buttons.
            ScrollBar.vertical: ScrollBar {
                parent: rightScroll
                x: rightScroll.width + (22 - width) / 2
                y: rightScroll.topPadding
                height: rightScroll.availableHeight
            }

            StudioPreview {
                width: rightScroll.availableWidth
                footerSpace: 24
                store: page.store
                reduced: page.view.reduced
            }
        }
    }
}
