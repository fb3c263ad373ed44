import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tillowmere.Studio

// The circle: the invitation card with the own code and a friend's code field, the people panel
// that composes a moment for the selected friend, and the day states shared with that friend.
// Everything typed lives on the MainView so that it survives page and profile switches.
Item {
    id: page
    objectName: "circlePage"

    required property var store
    // The MainView: joinCode, showNewProfile, chosen, message, stateHours and reduced.
    required property var view

    // Without a relay there is nothing to wait for: the local code is final and local connects
    // and sends happen at once.
    readonly property bool ready: store.localMode || store.remoteReady
    readonly property bool hasPeople: store.peopleModel.count > 0
    readonly property var me: store.me
    readonly property var person: store.person

    readonly property int messageLimit: store.messageLimit
    readonly property var dayStates: ["Awake", "Sleeping", "Studying", "Working", "Travelling",
        "Quiet time"]
    readonly property var shareHourOptions: [
        { value: 1, label: "1 hour" },
        { value: 4, label: "4 hours" },
        { value: 8, label: "8 hours" }
    ]

    // The friend's day state is shown while it lasts, is not paused and is meant for us. The
    // page keeps no timer: the end is checked whenever the page is built or the friend changes.
    readonly property bool stateTagShown: person.valid && !person.paused
                                          && person.stateUntil > store.now()
                                          && person.stateRecipients.indexOf(me.id) >= 0

    implicitHeight: column.implicitHeight + 60

    // The people as chooser options; rows are gathered so the list follows inserts, removals,
    // resets and renames alike.
    Instantiator {
        id: peopleRows
        model: page.store.peopleModel
        property int revision: 0
        onObjectAdded: revision++
        onObjectRemoved: revision++
        delegate: QtObject {
            readonly property string value: model.id
            readonly property string label: model.name
        }
    }
    readonly property var friendOptions: {
        peopleRows.revision
        const list = []
        for (let i = 0; i < peopleRows.count; ++i) {
            const row = peopleRows.objectAt(i)
            if (row)
                list.push({ value: row.value, label: row.label })
        }
        return list
    }
    readonly property var gestureOptions: Catalogue.sendableGestures.map(
                                              g => ({ value: g.value, label: g.title }))

    // The prominent button tinted plum.
    component ProminentButton: Button {
        id: prominent
        font: Theme.font(13, Font.Medium)
        leftPadding: 16
        rightPadding: 16
        topPadding: 0
        bottomPadding: 0
        implicitHeight: 30
        Accessible.name: text
        Accessible.onPressAction: Keyboard.press(prominent)
        contentItem: Text {
            text: prominent.text
            font: prominent.font
            color: Theme.white
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        background: Rectangle {
            radius: 7
            color: prominent.down ? Qt.darker(Theme.plum, 1.25) : Theme.plum
            opacity: prominent.enabled ? 1 : 0.4
            FocusRing {
                shown: prominent.visualFocus
                outset: 3
                radius: parent.radius + outset
            }
        }
    }

    ColumnLayout {
        id: column
        x: 30
        y: 30
        width: page.width - 60
        spacing: 22

        Label {
            objectName: "circleTitle"
            text: "Your little circle."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(34, Font.Medium, Theme.serif)
            color: Theme.plum
        }
        Label {
            objectName: "circleSubtitle"
            Layout.fillWidth: true
            text: "Small messages for the people who feel like home."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.font(13)
            color: Theme.muted
            wrapMode: Text.Wrap
        }

        RowLayout {
            objectName: "circleRow"
            Layout.fillWidth: true
            spacing: 24

            // The invitation card.
            Rectangle {
                objectName: "inviteCard"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 260
                Layout.preferredHeight: card.implicitHeight + 44
                radius: 18
                color: Theme.white

                ColumnLayout {
                    id: card
                    x: 22
                    y: 22
                    width: parent.width - 44
                    spacing: 14

                    CapsuleTag {
                        text: "INVITE SOMEONE"
                    }
                    TextEdit {
                        id: codeText
                        objectName: "inviteCode"
                        Layout.fillWidth: true
                        text: page.ready ? page.me.code : "Connecting\u2026"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        font: Theme.font(18, Font.Medium, Theme.mono, 1)
                        color: Theme.plum
                        selectionColor: Theme.alpha(Theme.plum, 0.25)
                        selectedTextColor: Theme.plum
                    }
                    StandardButton {
                        objectName: "copyCodeButton"
                        text: "Copy internet invitation code"
                        enabled: page.ready
                        onClicked: {
                            // The code alone, as plain text; the visible selection stays as it is.
                            Clipboard.copyText(page.me.code)
                            page.store.notice = "Internet invitation code copied. Share it privately with your friend."
                        }
                    }
                    Label {
                        objectName: "inviteNote"
                        Layout.fillWidth: true
                        text: "Share this code with your friend anywhere in the world. Both of you need the updated app."
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.font(11)
                        color: Theme.muted
                        wrapMode: Text.Wrap
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.alpha(Theme.black, 0.1)
                    }
                    ComfortableInput {
                        id: joinField
                        objectName: "joinCodeField"
                        Layout.fillWidth: true
                        placeholderText: "Enter your friend\u2019s internet code"
                        Accessible.name: "Friend\u2019s internet code"
                        text: page.view.joinCode
                        onTextChanged: page.view.joinCode = text
                    }
                    ProminentButton {
                        objectName: "connectButton"
                        text: page.store.connecting ? "Connecting\u2026" : "Connect"
                        // Only an empty field counts as empty: a blank is passed on as typed.
                        enabled: !page.store.connecting && page.ready && page.view.joinCode.length > 0
                        onClicked: {
                            if (page.store.connectCode(page.view.joinCode))
                                page.view.joinCode = ""
                            // The next code goes into the field, not onto this button.
                            joinField.forceActiveFocus()
                        }
                    }
                    Button {
                        id: createLink
                        objectName: "createProfileLink"
                        text: "Create another profile on this " + PlatformNouns.computer + "\u2026"
                        // Wraps rather than widen the card when the words run longer.
                        Layout.maximumWidth: card.width
                        padding: 0
                        Accessible.name: text
                        Accessible.onPressAction: Keyboard.press(createLink)
                        font: Theme.font(12)
                        contentItem: Text {
                            text: createLink.text
                            font: createLink.font
                            color: Theme.plum
                            opacity: createLink.down ? 0.6 : 1
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                        background: Item {
                            FocusRing {
                                shown: createLink.visualFocus
                                outset: 3
                                radius: 5
                            }
                        }
                        onClicked: page.view.showNewProfile = true
                    }
                }
            }

            // The people panel.
            ColumnLayout {
                objectName: "peoplePanel"
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.margins: 22
                spacing: 14

                // Nobody connected yet.
                Symbol {
                    objectName: "emptyPeopleSymbol"
                    visible: !page.hasPeople
                    Layout.topMargin: 25
                    name: "person.2"
                    size: 35
                    color: Theme.plum
                }
                Label {
                    objectName: "emptyPeopleTitle"
                    visible: !page.hasPeople
                    Layout.fillWidth: true
                    text: "A little room for someone."
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                    font: Theme.font(23, Font.Normal, Theme.serif)
                    color: Theme.plum
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "emptyPeopleText"
                    visible: !page.hasPeople
                    Layout.fillWidth: true
                    text: "Send your internet code to your friend, or enter theirs here. Once connected, your characters can send hellos, hugs, and little thoughts across the world."
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                    font: Theme.font(13)
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: emptyMetrics.height + 5
                    FontMetrics {
                        id: emptyMetrics
                        font: Theme.font(13)
                    }
                }

                // With people: whom to write to, both characters, and the composer.
                ChoiceField {
                    objectName: "friendChooser"
                    visible: page.hasPeople
                    Layout.fillWidth: true
                    title: "Send to"
                    options: page.friendOptions
                    selection: page.person.id
                    onChosen: value => page.store.select(value)
                }
                RowLayout {
                    objectName: "stages"
                    visible: page.hasPeople && page.person.valid
                    spacing: 16

                    ColumnLayout {
                        spacing: 5
                        AvatarCanvas {
                            objectName: "ownCanvas"
                            Layout.preferredWidth: 135
                            Layout.preferredHeight: 155
                            Layout.alignment: Qt.AlignHCenter
                            avatar: page.me.avatar
                            gesture: page.store.previewGesture
                            start: page.store.previewStart
                            reduced: page.view.reduced
                            animated: true
                        }
                        Label {
                            objectName: "ownCaption"
                            Layout.alignment: Qt.AlignHCenter
                            text: "You \u00B7 " + page.me.name
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !visible
                            font: Theme.font(12, Font.DemiBold)
                            color: Theme.plum
                        }
                    }
                    Symbol {
                        Layout.alignment: Qt.AlignVCenter
                        name: "heart"
                        size: 13
                        color: Theme.muted
                    }
                    ColumnLayout {
                        spacing: 5
                        AvatarCanvas {
                            objectName: "friendCanvas"
                            Layout.preferredWidth: 135
                            Layout.preferredHeight: 155
                            Layout.alignment: Qt.AlignHCenter
                            avatar: page.person.avatar
                            // Only the friend who performs moves; any other friend rests.
                            gesture: page.store.personGesture
                            start: page.store.friendStart
                            reduced: page.view.reduced
                            animated: true
                        }
                        Label {
                            objectName: "friendCaption"
                            Layout.alignment: Qt.AlignHCenter
                            text: page.person.name
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !visible
                            font: Theme.font(12, Font.DemiBold)
                            color: Theme.plum
                        }
                    }
                }
                Label {
                    objectName: "sendAsLine"
                    visible: page.hasPeople && page.person.valid
                    Layout.fillWidth: true
                    text: "You send as " + page.me.name + ". Your character will greet "
                          + page.person.name + " on their screen."
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                    font: Theme.font(11)
                    color: Theme.muted
                    wrapMode: Text.Wrap
                }
                CapsuleTag {
                    objectName: "friendStateTag"
                    visible: page.hasPeople && page.stateTagShown
                    text: Catalogue.upper(page.person.state)
                }
                ChoiceField {
                    objectName: "gestureChooser"
                    visible: page.hasPeople
                    Layout.fillWidth: true
                    title: "Gesture"
                    options: page.gestureOptions
                    selection: page.view.chosen
                    onChosen: value => page.view.chosen = value
                }
                ComfortableInput {
                    id: messageField
                    objectName: "messageField"
                    visible: page.hasPeople
                    Layout.fillWidth: true
                    placeholderText: Catalogue.gestureMessage(page.view.chosen)
                    Accessible.name: "Message"
                    Accessible.ignored: !visible
                    enabled: !page.store.sending
                    validator: GraphemeLimit {
                        limit: page.messageLimit
                    }
                    // The focus asked for while a send has the field disabled comes once it ends.
                    property bool focusPending: false
                    function focusWhenEnabled() {
                        focusPending = !enabled
                        if (enabled)
                            forceActiveFocus()
                    }
                    onEnabledChanged: {
                        if (enabled && focusPending) {
                            focusPending = false
                            forceActiveFocus()
                        }
                    }
                    // Kept in step with the window's message both ways.
                    Component.onCompleted: text = page.view.message
                    onTextChanged: {
                        if (page.view.message !== text)
                            page.view.message = text
                    }
                    Connections {
                        target: page.view
                        function onMessageChanged() {
                            if (messageField.text !== page.view.message)
                                messageField.text = page.view.message
                        }
                    }
                }
                RowLayout {
                    visible: page.hasPeople
                    Layout.fillWidth: true

                    Label {
                        objectName: "messageCounter"
                        text: Catalogue.graphemeCount(page.view.message) + "/" + page.messageLimit
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !visible
                        font: Theme.font(10)
                        color: Theme.muted
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    ProminentButton {
                        objectName: "sendButton"
                        text: page.store.sending ? "Sending\u2026" : "Send a little moment"
                        enabled: !page.store.sending && page.ready
                        onClicked: {
                            if (page.store.send(page.view.chosen, page.view.message))
                                page.view.message = ""
                            // Typing on goes into the next message, never into another send.
                            messageField.focusWhenEnabled()
                        }
                    }
                }
            }
        }

        // The day-state group, only with somebody to share it with.
        Label {
            objectName: "dayStateTitle"
            visible: page.hasPeople
            text: "A little of your day."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
            font: Theme.font(24, Font.Normal, Theme.serif)
            color: Theme.plum
        }
        RowLayout {
            objectName: "dayStateRow"
            visible: page.hasPeople
            spacing: 8

            Repeater {
                model: page.dayStates
                delegate: StandardButton {
                    required property string modelData
                    objectName: "dayState " + modelData
                    small: true
                    Accessible.ignored: !visible
                    text: modelData
                    onClicked: page.store.shareState(modelData, page.view.stateHours)
                }
            }
        }
        ChoiceField {
            objectName: "hoursChooser"
            visible: page.hasPeople
            Layout.preferredWidth: 230
            title: "Share for"
            options: page.shareHourOptions
            selection: page.view.stateHours
            onChosen: value => page.view.stateHours = value
        }
    }
}
