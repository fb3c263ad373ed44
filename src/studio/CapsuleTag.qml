import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A tracked caption on a pale capsule; the text is shown exactly as passed.
Label {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !visible
    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    font: Theme.font(10, Font.DemiBold, Theme.rounded, 1.4)
    color: Theme.alpha(Theme.plum, 0.75)
    background: Rectangle {
        radius: height / 2
        color: Theme.alpha(Theme.plum, 0.065)
    }
}
