import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// The single-line text field of the studio: white rounded field with a faint plum outline.
TextField {
    implicitHeight: Math.max(46, contentHeight + topPadding + bottomPadding)
    leftPadding: 13
    rightPadding: 13
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font: Theme.font(14)
    color: Theme.plum
    placeholderTextColor: Theme.muted
    selectionColor: Theme.alpha(Theme.plum, 0.25)
    selectedTextColor: Theme.plum
    background: Rectangle {
        radius: 10
        color: Theme.white
        border.width: 1
        border.color: Theme.alpha(Theme.plum, 0.18)
    }
}
