import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// "The little details.": one pop-up per trait of a human character, each choice one store edit.
// Under a covering headwear the hair-style picker is hidden; the stored hair style stays.
Rectangle {
    id: panel

    required property var store
    readonly property var avatar: store.me.avatar
    readonly property bool hairCovered: ["Turban", "Hijab"].indexOf(
                                            Catalogue.avatarTrait(avatar, "headwear")) >= 0

    radius: 15
    color: Theme.alpha(Theme.white, 0.65)
    implicitHeight: column.implicitHeight + 2 * 17

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 17
        spacing: 14

        Text {
            text: "The little details."
            Accessible.ignored: !visible
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(22, Font.Medium, Theme.serif)
            color: Theme.plum
        }

        GridLayout {
            objectName: "traitGrid"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 8
            rowSpacing: 13

            Repeater {
                model: Catalogue.traitSpecs
                delegate: ColumnLayout {
                    id: cell

                    required property var modelData

                    objectName: "traitCell_" + modelData.key
                    visible: !(modelData.key === "hairStyle" && panel.hairCovered)
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.minimumWidth: 10
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                    spacing: 5

                    Text {
                        text: cell.modelData.label
                        Accessible.ignored: !visible
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(12, Font.Medium)
                        color: Theme.muted
                    }
                    ChoiceField {
                        objectName: "traitChoice_" + cell.modelData.key
                        Layout.fillWidth: true
                        title: cell.modelData.label
                        options: cell.modelData.values.map(v => ({
                                                                     "value": v,
                                                                     "label": v
                                                                 }))
                        selection: Catalogue.avatarTrait(panel.avatar, cell.modelData.key)
                        onChosen: value => panel.store.setTrait(cell.modelData.key, value)
                        // The caption's maximum width follows its implicit width while it
                        // wraps, which Qt 6.4's layouts answer with a polish loop when the
                        // caption changes (from "Choose…" to a value, say); here the caption
                        // may take the row instead, the chevron staying at the trailing edge.
                        Component.onCompleted: {
                            const parts = contentItem.children
                            for (let i = 0; i < parts.length; ++i)
                                if (parts[i].objectName === "choiceLabel")
                                    parts[i].Layout.maximumWidth = Number.POSITIVE_INFINITY
                        }
                    }
                }
            }
        }

        Text {
            objectName: "hairCoveredNote"
            visible: panel.hairCovered
            text: "Your hairstyle is kept beneath your headwear."
            Accessible.ignored: !visible
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(10)
            color: Theme.muted
        }
    }
}
