import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A row of a StudioMenu at desktop proportions: about 27 px tall, its content 12 px in from
// either side.
MenuItem {
    implicitHeight: Math.max(27, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    font: Theme.font(13)
}
