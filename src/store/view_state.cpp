// What the studio shows beside the library; every setter announces a real change only.
#include "store/view_state.h"

#include "store/store_texts.h"

#include <QMetaEnum>

namespace tillow {

namespace {

// Writes `value` and announces it, only when it differs from what is there.
template <typename T, typename Signal>
void assign(ViewState* state, T& field, const T& value, Signal changed) {
    // An equal value ends here without a signal. This also stops a loop in which a listener writes
    // the same value back.
    if (field == value)
        return;
    // The field is written before the signal goes out, so a listener that reads the getter sees
    // the new value.
    field = value;
    emit(state->*changed)();
}

// Dates are compared by their bits: -0 and 0 are one instant but a write all the same.
bool sameDate(Date a, Date b) {
    // For 0 and -0 the first test holds but the sign bits differ, so the result is false and the
    // write is announced.
    return a == b && std::signbit(a.sinceReference) == std::signbit(b.sinceReference);
}

} // namespace

// Both previews start at the same given instant, and setting one later does not move the other.
ViewState::ViewState(Date start, QObject* parent)
    : QObject(parent)
    , previewStart_(start)
    , friendStart_(start) {}

QString ViewState::pageName(Page page) {
    // For a number outside the enum valueToKey returns null, which becomes an empty text here.
    return QString::fromLatin1(QMetaEnum::fromType<Page>().valueToKey(int(page)));
}

std::optional<ViewState::Page> ViewState::pageNamed(const QString& name) {
    bool ok = false;
    // The match is by exact case: "Circle" gives 1, while "circle" clears `ok` and no page comes
    // back. `ok` decides, not the returned number.
    const int value = QMetaEnum::fromType<Page>().keyToValue(name.toLatin1().constData(), &ok);
    return ok ? std::optional(Page(value)) : std::nullopt;
}

void ViewState::setPage(Page page) {
    assign(this, page_, page, &ViewState::pageChanged);
}

void ViewState::setNotice(const QString& notice) {
    assign(this, notice_, notice, &ViewState::noticeChanged);
}

void ViewState::setPreviewGesture(Gesture gesture) {
    assign(this, previewGesture_, gesture, &ViewState::previewGestureChanged);
}

void ViewState::setPreviewStart(Date start) {
    // The shared assign is not used because its plain == would take 0 and -0 for the same start
    // and drop the write.
    if (sameDate(previewStart_, start))
        return;
    previewStart_ = start;
    emit previewStartChanged();
}

void ViewState::setReduceMotion(bool reduce) {
    assign(this, reduceMotion_, reduce, &ViewState::reduceMotionChanged);
}

void ViewState::setCompanionVisible(bool visible) {
    assign(this, companionVisible_, visible, &ViewState::companionVisibleChanged);
}

void ViewState::setFriendGesture(Gesture gesture) {
    assign(this, friendGesture_, gesture, &ViewState::friendGestureChanged);
}

void ViewState::setFriendStart(Date start) {
    if (sameDate(friendStart_, start))
        return;
    friendStart_ = start;
    emit friendStartChanged();
}

void ViewState::setFriendPerformerID(std::optional<QUuid> id) {
    assign(this, friendPerformerID_, id, &ViewState::friendPerformerIDChanged);
}

QString ViewState::connectionStatus() const {
    switch (connection_) {
    case Connection::Online:
        return storeText(StoreText::Online);
    case Connection::Offline:
        return storeText(StoreText::OfflineRetrying);
    // Leaves the switch for the return below it, which also gives an answer for a value outside
    // the enum. Without a default branch, compilers can warn when a new state has no case.
    case Connection::Connecting:
        break;
    }
    return storeText(StoreText::Connecting);
}

void ViewState::setConnection(Connection connection) {
    // The words are worked out from the state on each read, so the signal for the text is the one
    // that follows a change of state.
    assign(this, connection_, connection, &ViewState::connectionStatusChanged);
}

void ViewState::setRemoteReady(bool ready) {
    assign(this, remoteReady_, ready, &ViewState::remoteReadyChanged);
}

void ViewState::setSending(bool sending) {
    assign(this, sending_, sending, &ViewState::sendingChanged);
}

void ViewState::setConnecting(bool connecting) {
    assign(this, connecting_, connecting, &ViewState::connectingChanged);
}

} // namespace tillow
