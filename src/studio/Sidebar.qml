import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The sidebar column's content: wordmark, tagline, page rows, desktop card and profile menu.
ColumnLayout {
    id: sidebar
    objectName: "sidebar"

    required property var store
    required property var view

    // Key (the row's label and the page it shows) and symbol of each page row.
    readonly property var pages: [
        { key: "Studio", symbol: "square.grid.2x2" },
        { key: "Circle", symbol: "person.2" },
        { key: "Moments", symbol: "bubble.left.and.bubble.right" },
        { key: "Settings", symbol: "slider.horizontal.3" }
    ]

    spacing: 0

    RowLayout {
        objectName: "wordmark"
        Layout.topMargin: 33
        Layout.bottomMargin: 6
        spacing: 7
        Symbol {
            name: "heart.circle.fill"
            size: 27
            color: Theme.wordmarkHeart
        }
        Label {
            text: "tillowmere"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(19, Font.DemiBold, Theme.rounded, -0.7)
            color: Theme.plum
        }
    }

    Label {
        objectName: "tagline"
        Layout.leftMargin: 35
        Layout.bottomMargin: 44
        text: "a little closer, always."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Theme.font(11)
        color: Theme.muted
    }

    Repeater {
        model: sidebar.pages
        AbstractButton {
            id: row
            required property var modelData
            readonly property bool current: sidebar.store.page === modelData.key
            objectName: "pageRow" + modelData.key
            Layout.fillWidth: true
            Layout.bottomMargin: 5
            padding: 13
            readonly property int unread: modelData.key === "Moments" ? sidebar.store.incomingModel.count : 0
            // The badge is read with the row's name; the current row reads as selected.
            Accessible.name: unread > 0 ? modelData.key + ", " + unread + " new" : modelData.key
            Accessible.selectable: true
            Accessible.selected: current
            Accessible.onPressAction: Keyboard.press(row)
            contentItem: RowLayout {
                spacing: 12
                Item {
                    implicitWidth: 20
                    implicitHeight: 16
                    Symbol {
                        anchors.centerIn: parent
                        name: row.modelData.symbol
                        size: 16
                        color: Theme.plum
                    }
                }
                Label {
                    objectName: "pageLabel" + row.modelData.key
                    text: row.modelData.key
                    Accessible.ignored: true
                    font: Theme.font(13, row.current ? Font.DemiBold : Font.Normal)
                    color: Theme.plum
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: row.modelData.key === "Moments" ? "momentsBadge" : ""
                    visible: row.unread > 0
                    text: String(row.unread)
                    Accessible.ignored: true
                    font: Theme.font(10)
                    color: Theme.plum
                    padding: 5
                    horizontalAlignment: Text.AlignHCenter
                    // A circle around the digits, wide enough for several.
                    leftPadding: Math.max(5, (implicitHeight - contentWidth) / 2)
                    rightPadding: leftPadding
                    background: Rectangle {
                        radius: height / 2
                        color: Theme.alpha(Theme.white, 0.7)
                    }
                }
            }
            background: Rectangle {
                radius: 10
                color: row.current ? Theme.alpha(Theme.plum, 0.09) : "transparent"
                FocusRing {
                    shown: row.visualFocus
                    radius: parent.radius
                }
            }
            onClicked: sidebar.store.page = modelData.key
        }
    }

    Item {
        Layout.fillHeight: true
    }

    Pane {
        id: card
        objectName: "desktopCard"
        Layout.fillWidth: true
        Layout.bottomMargin: 25
        padding: 16
        background: Rectangle {
            radius: 15
            color: Theme.alpha(Theme.white, 0.55)
        }
        ColumnLayout {
            width: card.availableWidth
            spacing: 10
            Symbol {
                name: "sparkles"
                size: 18
                color: Theme.cardSparkles
            }
            Label {
                Layout.fillWidth: true
                text: "A tiny presence.\nA lovely feeling."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: Theme.font(17, Font.Medium, Theme.serif)
                color: Theme.plum
                lineHeightMode: Text.FixedHeight
                lineHeight: serifMetrics.height + 3
                FontMetrics {
                    id: serifMetrics
                    font: Theme.font(17, Font.Medium, Theme.serif)
                }
            }
            Label {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: "Little faces peek from " + PlatformNouns.screenEdge +
                      " when it\u2019s quiet. Tap one to bring it out, or double-click to come home."
                font: Theme.font(11)
                color: Theme.muted
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: smallMetrics.height + 4
                FontMetrics {
                    id: smallMetrics
                    font: Theme.font(11)
                }
            }
            StudioSwitch {
                Layout.fillWidth: true
                switchName: "ownAvatarSwitch"
                text: "Show my desktop avatar"
                font: Theme.font(12)
                wrapMode: Text.Wrap
                on: sidebar.store.ownAvatarVisible
                onFlipped: value => sidebar.store.ownAvatarVisible = value
            }
            AbstractButton {
                id: desktopButton
                objectName: "desktopButton"
                text: sidebar.store.companionVisible ? "Hide desktop characters"
                                                     : "Show desktop characters"
                Accessible.name: text
                Accessible.onPressAction: Keyboard.press(desktopButton)
                contentItem: Label {
                    text: parent.text
                    font: Theme.font(11)
                    color: Theme.plum
                    Accessible.ignored: true
                }
                background: Item {
                    FocusRing {
                        shown: desktopButton.visualFocus
                        outset: 3
                        radius: 5
                    }
                }
                onClicked: sidebar.store.companionVisible = !sidebar.store.companionVisible
            }
        }
    }

    AbstractButton {
        id: profileButton
        objectName: "profileButton"
        Layout.fillWidth: true
        Layout.bottomMargin: 24
        Accessible.name: sidebar.store.me.name
        Accessible.description: "Switch profile"
        Accessible.onPressAction: Keyboard.press(profileButton)
        contentItem: RowLayout {
            Symbol {
                name: "person.crop.circle"
                size: 24
                color: Theme.plum
            }
            ColumnLayout {
                spacing: 2
                Label {
                    objectName: "profileName"
                    Layout.fillWidth: true
                    text: sidebar.store.me.name
                    Accessible.ignored: true
                    font: Theme.font(12, Font.DemiBold)
                    color: Theme.plum
                    elide: Text.ElideRight
                }
                Label {
                    text: "Switch profile"
                    Accessible.ignored: true
                    font: Theme.font(10)
                    color: Theme.muted
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Symbol {
                name: "chevron.up.chevron.down"
                size: 9
                color: Theme.plum
            }
        }
        background: Item {
            FocusRing {
                shown: profileButton.visualFocus
                outset: 4
                radius: 8
            }
        }
        onClicked: profileMenu.open()

        StudioMenu {
            id: profileMenu
            objectName: "profileMenu"
            y: -height - 4
            width: profileButton.width
            keyIndex: activeRow
            // The active profile's row.
            readonly property int activeRow: {
                for (let i = 0; i < count; ++i) {
                    const row = itemAt(i)
                    if (row && row.active)
                        return i
                }
                return 0
            }

            Instantiator {
                model: sidebar.store.profilesModel
                delegate: StudioMenuItem {
                    id: profileItem
                    required property int index
                    required property string id
                    required property string name
                    readonly property bool active: id === sidebar.store.me.id
                    objectName: "profileItem" + index
                    text: name + (active ? " \u2713" : "")
                    // A long name is cut before its check mark, never the mark itself.
                    contentItem: Item {
                        implicitWidth: profileName.implicitWidth + profileCheck.implicitWidth
                        implicitHeight: profileName.implicitHeight
                        Label {
                            id: profileName
                            objectName: "profileName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(Math.ceil(implicitWidth), parent.width
                                            - (profileCheck.visible ? profileCheck.implicitWidth : 0))
                            text: profileItem.name
                            font: profileItem.font
                            color: profileItem.palette.windowText
                            elide: Text.ElideRight
                        }
                        Label {
                            id: profileCheck
                            objectName: "profileCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            x: profileName.width
                            visible: profileItem.active
                            text: " \u2713"
                            font: profileItem.font
                            color: profileItem.palette.windowText
                        }
                    }
                    onTriggered: sidebar.store.switchProfile(id)
                }
                onObjectAdded: (index, object) => profileMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => profileMenu.removeItem(object)
            }
            MenuSeparator {}
            StudioMenuItem {
                objectName: "createProfileItem"
                text: "Create another profile\u2026"
                onTriggered: sidebar.view.showNewProfile = true
            }
        }
    }
}
