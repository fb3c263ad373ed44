import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The sidebar column's content: wordmark, tagline, page rows, desktop card, profile menu.
ColumnLayout {
    id: sidebar
    objectName: "sidebar"

    required property var store
    required property var view

    spacing: 0

    Label {
        Layout.topMargin: 33
        Layout.bottomMargin: 6
        text: "tillowmere"
        font: Theme.font(19, Font.DemiBold, Theme.rounded, -0.7)
        color: Theme.plum
    }
    Item {
        Layout.fillHeight: true
    }
}
