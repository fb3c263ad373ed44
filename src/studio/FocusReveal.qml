import QtQuick

// Scrolls `flickable` so that the item with the keyboard focus, when it lies inside, shows whole
// with a small margin: Tab never leaves the focus outside the visible part of a page.
QtObject {
    id: reveal

    required property Flickable flickable
    readonly property Item focused: flickable ? flickable.Window.activeFocusItem : null
    readonly property real margin: 12

    function show() {
        const item = focused
        if (!item || !flickable)
            return
        let inside = false
        for (let p = item.parent; p && !inside; p = p.parent)
            inside = p === flickable.contentItem
        if (!inside)
            return
        const box = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        let y = flickable.contentY
        if (box.y + box.height + margin > y + flickable.height)
            y = box.y + box.height + margin - flickable.height
        if (box.y - margin < y)
            y = box.y - margin
        flickable.contentY = Math.max(0, Math.min(y, flickable.contentHeight - flickable.height))
    }

    onFocusedChanged: Qt.callLater(show)
}
