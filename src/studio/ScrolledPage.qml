import QtQuick
import QtQuick.Controls.Basic
import Tillowmere.Studio

// A page in a vertical scroll view with scroll indicators, as wide as the view.
ScrollView {
    id: scroll

    required property Item page

    contentWidth: availableWidth
    contentHeight: page.implicitHeight
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    clip: true

    readonly property FocusReveal reveal: FocusReveal {
        flickable: scroll.contentItem
    }

    // The view's own item is its Flickable; what moves is that Flickable's content item.
    Component.onCompleted: {
        page.parent = scroll.contentItem.contentItem
        page.width = Qt.binding(() => scroll.availableWidth)
    }
}
