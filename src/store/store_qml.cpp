// The store as QML calls it: its properties' text forms (page names, gesture raw values, ids as
// text) and the invokables, each of which parses its text and calls the C++ operation.
#include "model/avatar.h"
#include "model/text.h"
#include "store/store.h"

namespace tillow {

// --- fields -----------------------------------------------------------------------------------

void Store::setPageName(const QString& name) {
    // A name that matches no page leaves the current page as it is and announces nothing.
    if (const auto named = ViewState::pageNamed(name))
        setPage(*named);
}

QString Store::previewGestureName() const {
    return rawValue(previewGesture());
}

void Store::setPreviewGestureName(const QString& raw) {
    if (const auto gesture = gestureFromRawValue(raw))
        setPreviewGesture(*gesture);
}

QString Store::friendGestureName() const {
    return rawValue(friendGesture());
}

QString Store::personGestureName() const {
    // The friend's gesture belongs to the performer alone. If one friend performs a gesture while
    // another is the person shown, the ids differ and the shown one reads as idle; so it does when
    // there is no performer or no person.
    const auto performer = friendPerformerID();
    const auto shown = person();
    const bool performs = performer && shown && shown->id == *performer;
    return rawValue(performs ? friendGesture() : Gesture::idle);
}

QString Store::friendPerformerText() const {
    const auto id = friendPerformerID();
    return id ? uuidText(*id) : QString();
}

// --- invokables -----------------------------------------------------------------------------

void Store::select(const QString& id) {
    if (const auto parsed = parseUuid(id))
        select(*parsed);
}

void Store::switchProfile(const QString& id) {
    if (const auto parsed = parseUuid(id))
        switchProfile(*parsed);
}

void Store::disconnectFriend(const QString& id) {
    if (const auto parsed = parseUuid(id))
        disconnect(*parsed);
}

void Store::performGesture(const QString& gesture) {
    if (const auto parsed = gestureFromRawValue(gesture))
        performGesture(*parsed);
}

// An unknown gesture gives false before the other overload is called, so false can mean either
// unreadable text or a send that was turned down.
bool Store::send(const QString& gesture, const QString& text) {
    const auto parsed = gestureFromRawValue(gesture);
    return parsed && send(*parsed, text);
}

void Store::receive(const QString& momentID) {
    const auto id = parseUuid(momentID);
    if (!id)
        return;
    for (const IncomingRow& row : incomingModel()->rows()) {
        if (row.moment.id == *id) {
            // The moment is copied out of its row first, so it stays whole even if the call
            // changes the rows. Returning at once keeps the loop from stepping on through a
            // changed list.
            receive(Moment(row.moment));
            return;
        }
    }
}

void Store::setName(const QString& name) {
    const QString kept = graphemePrefix(name, kNameLimit);
    // The lambda holds `kept` by reference, so update has to run it before this method returns;
    // the setters below depend on the same for their arguments.
    update([&](Profile& p) { p.name = kept; });
}

void Store::pickCharacter(const QString& characterID) {
    // The whole avatar is replaced, not merged. The present style is read first and handed to the
    // preset, which is how it can survive a change of character.
    update([&](Profile& p) { p.avatar = Avatar::preset(characterID, p.avatar.style); });
}

void Store::setTrait(const QString& key, const QString& value) {
    update([&](Profile& p) { p.avatar.traits.insert(key, value); });
}

void Store::setStyle(int style) {
    update([&](Profile& p) { p.avatar.style = style; });
}

void Store::setPrivatePreview(bool on) {
    update([&](Profile& p) { p.privatePreview = on; });
}

void Store::setPaused(bool on) {
    update([&](Profile& p) { p.paused = on; });
}

void Store::resetPreview() {
    // The gesture goes first, so whoever hears of the new start already reads idle.
    setPreviewGesture(Gesture::idle);
    setPreviewStart(Date{now()});
}

double Store::now() const {
    return clock_->now().sinceReference;
}

} // namespace tillow
