import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The twelve character cards in three columns, narrowed by the category filter. Filtered-out
// cards stay in place hidden, so their still pictures are not rebuilt as the filter changes.
GridLayout {
    id: grid
    objectName: "studioCharacterGrid"

    required property var store
    property string filter: "All"
    // The cards follow the style alone: the profile's avatar announces every trait edit, and
    // this property passes on only a changed style, so a trait choice redraws no card.
    readonly property int style: store.me.style

    columns: 3
    columnSpacing: 8
    rowSpacing: 12

    Repeater {
        model: Catalogue.characters
        delegate: AbstractButton {
            id: card

            required property var modelData
            readonly property bool selected: grid.store.me.character === modelData.id

            objectName: "characterCard_" + modelData.id
            readonly property string keyGroup: "cards"
            Keys.onLeftPressed: Keyboard.arrow(card, -1)
            Keys.onRightPressed: Keyboard.arrow(card, 1)
            Keys.onUpPressed: Keyboard.arrow(card, -grid.columns)
            Keys.onDownPressed: Keyboard.arrow(card, grid.columns)
            visible: grid.filter === "All" || grid.filter === modelData.category
            Layout.fillWidth: true
            Layout.preferredWidth: 10
            Layout.minimumWidth: 10
            text: modelData.name
            Accessible.name: modelData.name
            Accessible.role: Accessible.Button
            Accessible.ignored: !visible
            Accessible.selectable: true
            Accessible.selected: selected
            Accessible.onPressAction: Keyboard.press(card)

            onClicked: {
                grid.store.pickCharacter(modelData.id)
                // A pick shows the new character at rest; the start time stays.
                grid.store.previewGesture = "idle"
            }

            contentItem: Column {
                spacing: 3

                AvatarCanvas {
                    objectName: "cardCanvas_" + card.modelData.id
                    width: parent.width
                    height: 137
                    avatar: StudioPresets.preset(card.modelData.id, grid.style)
                    gesture: "idle"
                    start: grid.store.now()
                    reduced: false
                    animated: false
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    bottomPadding: 12
                    horizontalAlignment: Text.AlignHCenter
                    text: card.text
                    Accessible.ignored: true
                    font: Theme.font(10, Font.Medium)
                    color: Theme.plum
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                }
            }

            // Over the picture, in the top-trailing corner.
            Symbol {
                z: 1
                objectName: "cardCheck_" + card.modelData.id
                visible: card.selected
                anchors.top: card.top
                anchors.right: card.right
                anchors.margins: 9
                name: "checkmark.circle.fill"
                size: 13
                color: Theme.alpha(Theme.plum, 0.8)
            }

            background: Rectangle {
                radius: 15
                color: card.selected ? Theme.selectedCard : Theme.alpha(Theme.white, 0.65)
                border.width: 1
                border.color: Theme.alpha(Theme.plum, card.selected ? 0.45 : 0.07)
                FocusRing {
                    shown: card.visualFocus
                    outset: 3
                    radius: parent.radius + outset
                }
            }
        }
    }
}
