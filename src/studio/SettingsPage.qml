import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// Placeholder of the Settings page until it is filled in. The frame sets the page's width (the
// main column's, or the scroll view's for scrolled pages); its implicitHeight is the height of
// the content a scroll view scrolls.
Item {
    id: page
    objectName: "settingsPage"

    required property var store
    // The MainView: its window state (filter, message, joinCode, ...) and `reduced`.
    required property var view

    implicitHeight: 400

    Label {
        anchors.centerIn: parent
        text: "Settings"
        font: Theme.font(13)
        color: Theme.muted
    }
}
