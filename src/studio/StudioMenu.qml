import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A menu in the studio's light look, whatever the system's colours; its rows are
// StudioMenuItems.
Menu {
    id: menu

    // Opened from a control that has the keyboard focus (Space or Return), the menu highlights
    // row `keyIndex` at once, as a desktop's menus do; opened by the pointer, none.
    property int keyIndex: 0
    property bool openedByKey: false
    onAboutToShow: openedByKey = parent !== null && parent.visualFocus === true
    onOpened: {
        if (openedByKey)
            currentIndex = Math.max(0, Math.min(keyIndex, count - 1))
    }

    palette.window: Theme.white
    palette.windowText: Theme.plum
    palette.text: Theme.plum
    palette.buttonText: Theme.plum
    palette.highlight: Theme.alpha(Theme.plum, 0.12)
    palette.highlightedText: Theme.plum
    // The menu item paints its keyboard and pointer highlight with `light`, a press with
    // `midlight`.
    palette.light: Theme.menuHighlight
    palette.midlight: Theme.menuPressed
    palette.mid: Theme.alpha(Theme.plum, 0.18)
    palette.dark: Theme.alpha(Theme.plum, 0.35)
    font: Theme.font(13)
    topPadding: 5
    bottomPadding: 5
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 30
        radius: 8
        color: Theme.white
        border.width: 1
        border.color: Theme.alpha(Theme.plum, 0.14)
    }
}
