import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// A labelled pop-up choice. Options are {value, label} in menu order and are told apart by
// position, so values and labels may repeat. Choosing emits chosen(value); the caller writes it
// to whatever `selection` is bound to.
AbstractButton {
    id: field

    // For assistive technology only; callers draw their own caption.
    property string title
    property var options: []
    property var selection
    readonly property string selectedLabel: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === selection)
                return options[i].label
        return "Choose\u2026"
    }
    readonly property alias menu: menu

    signal chosen(var value)

    implicitWidth: 200
    implicitHeight: Math.max(46, row.implicitHeight + topPadding + bottomPadding)
    leftPadding: 13
    rightPadding: 13
    topPadding: 6
    bottomPadding: 6

    // A combo box to assistive technology (installAccessibleControls reads the role here,
    // since Qt Quick 6.4 keeps a control's own), named by the title; the description and the
    // label inside carry the value.
    readonly property int screenReaderRole: Accessible.ComboBox
    Accessible.name: title
    Accessible.description: selectedLabel
    Accessible.onPressAction: Keyboard.press(field)
    Accessible.ignored: !visible

    contentItem: RowLayout {
        id: row
        spacing: 10
        // The label takes the row's width, so a short text never wraps on a rounded width; a
        // long one wraps once and is cut.
        Label {
            objectName: "choiceLabel"
            Layout.fillWidth: true
            text: field.selectedLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            font: Theme.font(14, Font.Medium)
            color: Theme.plum
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Item {
            implicitWidth: 4
        }
        Symbol {
            objectName: "choiceChevron"
            name: "chevron.down"
            size: 11
            color: Theme.muted
        }
    }

    background: Rectangle {
        radius: 10
        color: Theme.white
        border.width: 1
        border.color: Theme.alpha(Theme.plum, 0.18)
        FocusRing {
            shown: field.visualFocus
            radius: parent.radius
        }
    }

    onClicked: menu.open()

    StudioMenu {
        id: menu
        objectName: "choiceMenu"
        y: field.height
        width: Math.max(field.width, implicitWidth)
        keyIndex: Math.max(0, field.options.findIndex(o => o.value === field.selection))

        Repeater {
            model: field.options
            StudioMenuItem {
                id: option
                required property var modelData
                required property int index
                objectName: "choiceOption" + index
                readonly property bool current: modelData.value === field.selection
                text: modelData.label
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: current
                // The mark keeps its place before the label, shown or not, so labels line up.
                contentItem: RowLayout {
                    spacing: 6
                    Item {
                        implicitWidth: 13
                        implicitHeight: 13
                        Symbol {
                            objectName: "choiceCheck"
                            anchors.centerIn: parent
                            visible: option.current
                            name: "checkmark"
                            size: 13
                        }
                    }
                    Label {
                        objectName: "choiceOptionLabel"
                        Layout.fillWidth: true
                        text: option.text
                        font: option.font
                        color: Theme.plum
                        elide: Text.ElideRight
                    }
                }
                onTriggered: field.chosen(modelData.value)
            }
        }
    }
}
