import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A switch with its label before it, in the studio's ink.
Switch {
    id: control
    font: Theme.font(12)
    padding: 0
    spacing: 8
    Accessible.name: text
    indicator: Rectangle {
        implicitWidth: 30
        implicitHeight: 18
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.plum : Theme.alpha(Theme.plum, 0.18)
        Rectangle {
            width: 14
            height: 14
            radius: 7
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: Theme.white
        }
    }
    contentItem: Label {
        text: control.text
        font: control.font
        color: Theme.plum
        rightPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
