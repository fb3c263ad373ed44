import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// Placeholder of the Circle page until it is filled in. The frame sets the page's width (the
// main column's, or the scroll view's for scrolled pages); its implicitHeight is the height of
// the content a scroll view scrolls.
Item {
    id: page
    objectName: "circlePage"

    required property var store
    // The MainView: its window state (filter, message, joinCode, ...) and `reduced`.
    required property var view

    implicitHeight: 400

    Label {
        anchors.centerIn: parent
        text: "Circle"
        font: Theme.font(13)
        color: Theme.muted
    }
}
