import QtQuick
import Tillowmere.Studio

// The keyboard focus ring every control of the studio draws: a 2 px plum line along the
// control's outline (`outset` pushes it outside a filled shape), shown while `shown`.
Rectangle {
    property bool shown: false
    property real outset: 0

    anchors.fill: parent
    anchors.margins: -outset
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    Accessible.ignored: true
}
