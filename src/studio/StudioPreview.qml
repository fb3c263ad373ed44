import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The Studio page's right column: the stage, the name and note, the art styles and the eleven
// gestures. It decides nothing itself: texts, highlights and the enabled rule follow the store.
ColumnLayout {
    id: preview
    objectName: "studioPreview"

    required property var store
    property bool reduced: false
    property real footerSpace: 0

    readonly property var me: store.me
    readonly property var person: store.person
    readonly property bool hasFriend: person.valid
    // Only the selected friend's own performance plays on their stage.
    readonly property string friendStageGesture: store.personGesture
    readonly property bool gesturesEnabled: !(store.sending
                                              || (!store.localMode && hasFriend
                                                  && !store.remoteReady))
    readonly property var styleNames: Catalogue.artStyles

    spacing: 14

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 8

        CapsuleTag {
            text: "MADE TO MOVE"
        }
        Item {
            Layout.fillWidth: true
        }
        Symbol {
            name: "heart"
            size: 13
            color: Theme.alpha(Theme.plum, 0.45)
        }
    }

    // Two stages while a friend is selected. The form not shown is kept but still (animated
    // false), so it runs no redraw timer.
    Rectangle {
        objectName: "pairStage"
        visible: preview.hasFriend
        Layout.fillWidth: true
        Layout.preferredHeight: 350
        radius: 45
        color: Theme.alpha(Theme.stage, 0.65)

        Row {
            anchors.centerIn: parent

            Column {
                AvatarCanvas {
                    objectName: "ownStageCanvas"
                    width: 165
                    height: 295
                    avatar: preview.me.avatar
                    gesture: preview.store.previewGesture
                    start: preview.store.previewStart
                    reduced: preview.reduced
                    animated: preview.hasFriend
                }
                CapsuleTag {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "YOU"
                }
            }
            Column {
                AvatarCanvas {
                    objectName: "friendStageCanvas"
                    width: 165
                    height: 295
                    avatar: preview.person.avatar
                    gesture: preview.friendStageGesture
                    start: preview.store.friendStart
                    reduced: preview.reduced
                    animated: preview.hasFriend
                }
                CapsuleTag {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "YOUR FRIEND"
                }
            }
        }
    }

    // The single stage: the canvas is taller than its 350 frame and overhangs it by 5 at the top
    // and bottom; the backdrop layers are only drawn moved up.
    Item {
        id: single
        objectName: "singleStage"
        visible: !preview.hasFriend
        Layout.fillWidth: true
        Layout.preferredHeight: 350

        Item {
            id: layers
            width: 325
            height: 360
            anchors.centerIn: parent

            Rectangle {
                width: 250
                height: 275
                radius: 100
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                color: Theme.stage
                transform: Translate {
                    y: -10
                }
            }
            Rectangle {
                width: 280
                height: 280
                radius: 140
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                color: "transparent"
                border.width: 1
                border.color: Theme.alpha(Theme.white, 0.75)
                transform: Translate {
                    y: -38
                }
            }
            AvatarCanvas {
                objectName: "singleStageCanvas"
                anchors.fill: parent
                avatar: preview.me.avatar
                gesture: preview.store.previewGesture
                start: preview.store.previewStart
                reduced: preview.reduced
                animated: !preview.hasFriend
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 5

        Text {
            objectName: "previewName"
            Layout.alignment: Qt.AlignHCenter
            text: Catalogue.avatarName(preview.me.avatar)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(24, Font.Medium, Theme.serif)
            color: Theme.plum
        }
        Text {
            objectName: "previewNote"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: {
                const id = preview.me.character
                const row = Catalogue.characters.find(c => c.id === id)
                return row ? row.note : ""
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(11)
            color: Theme.muted
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: styleRow.implicitHeight + 8
        radius: 10
        color: Theme.alpha(Theme.plum, 0.06)

        RowLayout {
            id: styleRow
            anchors.fill: parent
            anchors.margins: 4
            spacing: 4

            Repeater {
                model: [0, 1, 2]
                delegate: AbstractButton {
                    id: chip

                    required property int modelData
                    readonly property bool selected: preview.me.style === modelData

                    objectName: "styleChip_" + modelData
                    readonly property string keyGroup: "styles"
                    Keys.onLeftPressed: Keyboard.arrow(chip, -1)
                    Keys.onRightPressed: Keyboard.arrow(chip, 1)
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    topPadding: 9
                    bottomPadding: 9
                    text: preview.styleNames[modelData]
                    Accessible.name: text
                    Accessible.selectable: true
                    Accessible.selected: selected
                    Accessible.onPressAction: Keyboard.press(chip)
                    onClicked: preview.store.setStyle(modelData)

                    contentItem: Text {
                        text: chip.text
                        horizontalAlignment: Text.AlignHCenter
                        font: Theme.font(10, Font.Medium)
                        color: Theme.plum
                        Accessible.ignored: true
                    }
                    background: Item {
                        // A faint shadow 2 below, softened by a wider, fainter copy.
                        Rectangle {
                            visible: chip.selected
                            x: -1
                            y: 1.5
                            width: parent.width + 2
                            height: parent.height + 1.5
                            radius: 8
                            color: Theme.alpha(Theme.black, 0.02)
                        }
                        Rectangle {
                            visible: chip.selected
                            y: 2
                            width: parent.width
                            height: parent.height
                            radius: 7
                            color: Theme.alpha(Theme.black, 0.04)
                        }
                        Rectangle {
                            objectName: "styleChipFill_" + chip.modelData
                            anchors.fill: parent
                            radius: 7
                            color: chip.selected ? Theme.white : "transparent"
                        }
                        FocusRing {
                            shown: chip.visualFocus
                            radius: 7
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 8

        Text {
            objectName: "previewHeading"
            text: preview.hasFriend ? "SEND TO " + Catalogue.upper(preview.person.name)
                                    : "PREVIEW YOUR CHARACTER"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            font: Theme.font(9, Font.DemiBold, Theme.sans, 1.3)
            color: Theme.plum
        }
        Item {
            Layout.fillWidth: true
        }
        AbstractButton {
            id: idleButton
            objectName: "returnToIdle"
            padding: 2
            Accessible.name: "Return to idle"
            Accessible.onPressAction: Keyboard.press(idleButton)
            ToolTip.text: "Return to idle"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            onClicked: preview.store.resetPreview()
            contentItem: Symbol {
                name: "arrow.counterclockwise"
                size: 10
                color: Theme.plum
            }
            background: Item {
                FocusRing {
                    shown: idleButton.visualFocus
                    outset: 2
                    radius: 4
                }
            }
        }
    }

    GridLayout {
        objectName: "gestureGrid"
        Layout.fillWidth: true
        columns: 3
        columnSpacing: 8
        rowSpacing: 7

        Repeater {
            model: Catalogue.sendableGestures
            delegate: AbstractButton {
                id: gestureButton

                required property var modelData
                readonly property bool highlighted: preview.store.previewGesture === modelData.value
                readonly property string help: preview.hasFriend
                                               ? "Send your character\u2019s " + modelData.title
                                                 + " to " + preview.person.name + "\u2019s screen"
                                               : "Preview this gesture on your own screen"

                objectName: "gestureButton_" + modelData.value
                readonly property string keyGroup: "gestures"
                Keys.onLeftPressed: Keyboard.arrow(gestureButton, -1)
                Keys.onRightPressed: Keyboard.arrow(gestureButton, 1)
                Keys.onUpPressed: Keyboard.arrow(gestureButton, -parent.columns)
                Keys.onDownPressed: Keyboard.arrow(gestureButton, parent.columns)
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.minimumWidth: 10
                Layout.preferredHeight: 51
                enabled: preview.gesturesEnabled
                opacity: enabled ? 1 : 0.4
                text: modelData.title
                Accessible.name: modelData.title
                Accessible.description: help
                Accessible.onPressAction: Keyboard.press(gestureButton)
                ToolTip.text: help
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: preview.store.performGesture(modelData.value)

                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 6

                        Symbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: gestureButton.modelData.symbol
                            size: 16
                            color: Theme.plum
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: gestureButton.modelData.title
                            Accessible.ignored: true
                            font: Theme.font(9)
                            color: Theme.plum
                        }
                    }
                }
                background: Rectangle {
                    radius: 9
                    color: gestureButton.highlighted ? Theme.alpha(Theme.plum, 0.12) : Theme.alpha(Theme.white,
                                                                                        0.65)
                    FocusRing {
                        shown: gestureButton.visualFocus
                        radius: parent.radius
                    }
                }
            }
        }
    }

    Text {
        objectName: "previewFooter"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: preview.hasFriend ? "Tap a gesture to send it. Your character appears on their screen."
                                : "Connect a friend in Circle to send these gestures."
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Theme.font(10)
        color: Theme.muted
    }

    Item {
        Layout.minimumHeight: 6 + preview.footerSpace
        Layout.fillHeight: true
    }
}
