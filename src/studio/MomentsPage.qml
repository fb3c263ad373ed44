import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The moments the active profile received, newest first; pressing one plays it again on the
// desktop, performed by the sender's character.
Item {
    id: page
    objectName: "momentsPage"

    required property var store
    required property var view

    // The store's clock, read again every second so that the dates stay current while shown.
    property double now: store.now()

    implicitHeight: column.implicitHeight + 60

    // Rows are made a batch at a time, as the scroll view comes near the last one made, so that a
    // long history opens at once.
    readonly property int batch: 40
    readonly property Flickable scroller: {
        for (let p = page.parent; p; p = p.parent) {
            if (p instanceof Flickable)
                return p
        }
        return null
    }
    function showMoreWhenNear() {
        if (shownMoments.limit >= store.incomingModel.count)
            return
        if (scroller && scroller.contentY + 2 * scroller.height < implicitHeight)
            return
        shownMoments.limit += batch
    }
    onImplicitHeightChanged: Qt.callLater(showMoreWhenNear)
    Connections {
        target: page.scroller
        function onContentYChanged() {
            Qt.callLater(page.showMoreWhenNear)
        }
        function onHeightChanged() {
            Qt.callLater(page.showMoreWhenNear)
        }
    }

    FirstRows {
        id: shownMoments
        sourceModel: page.store.incomingModel
        limit: page.batch
    }

    Timer {
        objectName: "momentsClock"
        interval: 1000
        repeat: true
        running: true
        onTriggered: page.now = page.store.now()
    }

    ColumnLayout {
        id: column
        x: 30
        y: 30
        width: page.width - 60
        spacing: 17

        Label {
            objectName: "momentsTitle"
            Layout.fillWidth: true
            text: "Little moments."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(34, Font.Medium, Theme.serif)
            color: Theme.plum
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "momentsSubtitle"
            Layout.fillWidth: true
            text: "Received by " + page.store.me.name + ". Select a moment to play it on your desktop."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(13)
            color: Theme.muted
            wrapMode: Text.Wrap
        }
        MomentsEmptyState {
            objectName: "momentsEmpty"
            Layout.fillWidth: true
            visible: page.store.incomingModel.count === 0
            Accessible.ignored: !visible
        }
        Repeater {
            model: shownMoments
            delegate: MomentsRow {
                required property var model
                required property int index

                objectName: "momentRow" + index
                Layout.fillWidth: true
                senderKnown: model.senderKnown
                senderName: model.senderName
                senderAvatar: model.senderAvatar
                gesture: model.gesture
                message: page.store.me.privatePreview ? page.store.privateBubble : model.text
                when: RelativeDate.text(model.date, page.now)
                onClicked: page.store.receive(model.id)
            }
        }
    }
}
