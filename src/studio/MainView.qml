import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tillowmere.Studio

// The studio window's content: sidebar, rule and main column (header, page, notice banner),
// the new-profile sheet and the delete-profile alert. Holds the window's own state; everything
// else is the store's.
Item {
    id: mainView
    objectName: "mainView"

    required property var store
    // The system's reduce-motion setting, fed by the host.
    property bool systemReduceMotion: false

    // Window state, shared with the pages.
    property string filter: "All"
    property string joinCode: ""
    property string newName: ""
    property bool showNewProfile: false
    property bool showDelete: false
    property string message: ""
    property string chosen: "wave"
    property real stateHours: 4

    readonly property bool reduced: store.reduceMotion || systemReduceMotion

    implicitWidth: 1070
    implicitHeight: 740

    // Always the light look, whatever the system's colours: controls that draw with the palette
    // (scroll bars, tool tips) take it from here.
    palette.window: Theme.paper
    palette.windowText: Theme.plum
    palette.base: Theme.white
    palette.alternateBase: Theme.paper
    palette.text: Theme.plum
    palette.button: Theme.white
    palette.buttonText: Theme.plum
    palette.brightText: Theme.white
    palette.highlight: Theme.alpha(Theme.plum, 0.25)
    palette.highlightedText: Theme.plum
    palette.light: Theme.white
    palette.midlight: Theme.sidebar
    palette.mid: Theme.alpha(Theme.plum, 0.3)
    palette.dark: Theme.alpha(Theme.plum, 0.5)
    palette.shadow: Theme.alpha(Theme.black, 0.2)
    palette.placeholderText: Theme.muted
    palette.toolTipBase: Theme.white
    palette.toolTipText: Theme.plum

    // Reactions follow changes after the view appeared, never the initial values.
    property bool appeared: false
    property bool seenSystemReduceMotion: false

    Component.onCompleted: {
        seenSystemReduceMotion = systemReduceMotion
        appeared = true
    }

    onSystemReduceMotionChanged: {
        if (!appeared || systemReduceMotion === seenSystemReduceMotion)
            return
        seenSystemReduceMotion = systemReduceMotion
        // Only turning it on reaches the store; the user turns the store's flag off in Settings.
        if (systemReduceMotion)
            store.reduceMotion = true
    }

    Connections {
        target: mainView.store
        function onSent() {
            mainView.message = ""
        }
        function onJoined() {
            mainView.joinCode = ""
        }
    }

    // Keyboard focus. The control that last held the focus outside a popup takes it back when a
    // menu, the sheet or the alert closes and leaves it with nobody, with its ring if it had one.
    property Item lastFocus: null
    property bool lastFocusVisual: false
    readonly property Item focusNow: Window.activeFocusItem
    function inPopup(item) {
        for (let p = item; p; p = p.parent) {
            if (p === T.Overlay.overlay)
                return true
        }
        return false
    }
    function noteFocus() {
        const item = focusNow
        if (!item || item === Window.contentItem) {
            if (lastFocus && lastFocus.visible && lastFocus.enabled)
                lastFocus.forceActiveFocus(lastFocusVisual ? Qt.TabFocusReason : Qt.OtherFocusReason)
        } else if (!inPopup(item)) {
            lastFocus = item
            lastFocusVisual = item.visualFocus === true || item.focusReason === Qt.TabFocusReason
                              || item.focusReason === Qt.BacktabFocusReason
        }
    }
    onFocusNowChanged: Qt.callLater(noteFocus)

    // Return and Enter press the focused button, as Space does.
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        const item = Window.activeFocusItem
        if (item instanceof T.AbstractButton) {
            Keyboard.press(item)
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.paper
    }

    // Never narrower or shorter than the content's minimum; a smaller window clips it.
    Item {
        id: content
        width: Math.max(mainView.width, mainView.implicitWidth)
        height: Math.max(mainView.height, mainView.implicitHeight)

        Rectangle {
            id: sidebarColumn
            objectName: "sidebarColumn"
            width: 205
            height: parent.height
            color: Theme.sidebar

            Sidebar {
                anchors.fill: parent
                anchors.leftMargin: 17
                anchors.rightMargin: 17
                store: mainView.store
                view: mainView
            }
        }

        Rectangle {
            id: rule
            objectName: "rule"
            x: sidebarColumn.width
            width: 1
            height: parent.height
            color: Theme.alpha(Theme.plum, 0.09)
        }

        ColumnLayout {
            id: mainColumn
            objectName: "mainColumn"
            x: rule.x + rule.width
            width: parent.width - x
            height: parent.height
            spacing: 0

            RowLayout {
                id: header
                objectName: "header"
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                Layout.topMargin: 25
                Layout.bottomMargin: 16

                Label {
                    objectName: "headerTitle"
                    text: mainView.store.page === "Studio" ? "THE CHARACTER STUDIO" : "YOUR LITTLE WORLD"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: Theme.font(10, Font.DemiBold, Theme.sans, 2)
                    color: Theme.muted
                }
                Item {
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 6
                    Rectangle {
                        objectName: "statusDot"
                        implicitWidth: 6
                        implicitHeight: 6
                        radius: 3
                        color: mainView.store.online ? Theme.statusOnline
                                                                        : Theme.statusOther
                    }
                    Label {
                        objectName: "statusText"
                        text: mainView.store.connectionStatus
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(11)
                        color: Theme.muted
                    }
                }
            }

            Loader {
                id: page
                objectName: "pageLoader"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: mainView.store.page === "Studio" ? studioPage
                               : mainView.store.page === "Circle" ? circlePage
                               : mainView.store.page === "Moments" ? momentsPage : settingsPage
            }

            NoticeBanner {
                objectName: "noticeBanner"
                Layout.fillWidth: true
                Layout.margins: 16
                visible: mainView.store.notice !== ""
                Accessible.ignored: !visible
                store: mainView.store
            }
        }
    }

    NewProfileSheet {
        store: mainView.store
        view: mainView
    }
    DeleteAlert {
        store: mainView.store
        view: mainView
    }

    Component {
        id: studioPage
        StudioPage {
            store: mainView.store
            view: mainView
        }
    }
    Component {
        id: circlePage
        ScrolledPage {
            page: CirclePage {
                store: mainView.store
                view: mainView
            }
        }
    }
    Component {
        id: momentsPage
        ScrolledPage {
            page: MomentsPage {
                store: mainView.store
                view: mainView
            }
        }
    }
    Component {
        id: settingsPage
        ScrolledPage {
            page: SettingsPage {
                store: mainView.store
                view: mainView
            }
        }
    }
}
