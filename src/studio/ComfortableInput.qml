import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// The single-line text field of the studio: white rounded field with a faint plum outline,
// dimmed like the buttons while disabled. Unfocused, a text too long for the field shows its
// beginning.
TextField {
    id: input

    autoScroll: activeFocus
    implicitHeight: Math.max(46, contentHeight + topPadding + bottomPadding)
    leftPadding: 13
    rightPadding: 13
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    font: Theme.font(14)
    color: enabled ? Theme.plum : Theme.alpha(Theme.plum, 0.4)
    placeholderTextColor: enabled ? Theme.muted : Theme.alpha(Theme.muted, 0.4)
    selectionColor: Theme.alpha(Theme.plum, 0.25)
    selectedTextColor: Theme.plum
    background: Rectangle {
        radius: 10
        color: Theme.white
        border.width: 1
        border.color: Theme.alpha(Theme.plum, 0.18)
        opacity: input.enabled ? 1 : 0.6
        // A text field shows the ring whenever it has the focus, as the caret goes there.
        FocusRing {
            shown: input.activeFocus
            radius: parent.radius
        }
    }
}
