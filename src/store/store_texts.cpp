/*
 * Turns a kind of message into the words shown to the user. The table holds the English source
 * text of each kind at the index equal to its enum value, and a check at compile time stops the
 * build when the two drift apart. storeText looks the words up by that index, has Qt translate
 * them for the language in use, then fills in the arguments. The table itself is constant, so the
 * language may change between calls without anything here being rebuilt.
 */
#include "store/store_texts.h"

#include <QCoreApplication>

#include <array>

namespace tillow {

namespace {

// The kind is stored beside its words just so that inOrder can compare it with the entry's index;
// the lookup does not read it.
struct Entry {
    StoreText text;
    // The untranslated source text, which is also the key for the translation. QT_TRANSLATE_NOOP
    // leaves it unchanged and marks it for the translation tools.
    const char* words;
};

// In the enum's order (checked below).
constexpr std::array kTexts{
    Entry{StoreText::SaveFailed,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Could not save changes: %1")},
    Entry{StoreText::NoLocalProfileCode,
          QT_TRANSLATE_NOOP("tillow::StoreText",
                            "That code does not belong to another profile on this %1.")},
    Entry{StoreText::LocalConnected,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Connected. Your little circle is ready.")},
    Entry{StoreText::LocalNoFriend,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Connect a local profile first.")},
    Entry{StoreText::LocalPaused,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Sharing is paused for one of these profiles.")},
    Entry{StoreText::Sent,
          QT_TRANSLATE_NOOP("tillow::StoreText",
                            "Sent to %1. Your character greets them on their screen.")},
    Entry{StoreText::PreviewOnly,
          QT_TRANSLATE_NOOP(
              "tillow::StoreText",
              "Preview only. Connect a friend in Circle to send this gesture to their screen.")},
    Entry{StoreText::LocalProfileCreated,
          QT_TRANSLATE_NOOP(
              "tillow::StoreText",
              "New local profile created. Customize it, then connect with an invite code.")},
    Entry{StoreText::RelayProfileCreated,
          QT_TRANSLATE_NOOP(
              "tillow::StoreText",
              "Profile created. Your internet code will appear in Circle once connected.")},
    Entry{StoreText::ShareNeedsFriend,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Choose a connection and resume sharing first.")},
    Entry{StoreText::Shared, QT_TRANSLATE_NOOP("tillow::StoreText", "Shared with %1.")},
    Entry{StoreText::RelayUnreachable,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Could not connect to the internet service. %1")},
    Entry{StoreText::WaitForConnection,
          QT_TRANSLATE_NOOP("tillow::StoreText",
                            "Wait for the app to connect, then try the code again.")},
    Entry{StoreText::RelayConnected,
          QT_TRANSLATE_NOOP("tillow::StoreText",
                            "Connected over the internet. Send a little hello.")},
    Entry{
        StoreText::RelayNoFriend,
        QT_TRANSLATE_NOOP("tillow::StoreText", "Connect with your friend's internet code first.")},
    Entry{StoreText::RelayPaused,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Sharing is paused for one of you.")},
    Entry{StoreText::SendNotConfirmed,
          QT_TRANSLATE_NOOP("tillow::StoreText",
                            "Not confirmed sent. %1 Try again to retry this same moment.")},
    Entry{StoreText::ConnectionRemoved,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Connection removed for both of you.")},
    Entry{StoreText::DeleteFailed,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Profile was not deleted. %1")},
    Entry{StoreText::RelayProfileDeleted,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Internet profile and its exchanges deleted.")},
    Entry{StoreText::UnexpectedError,
          QT_TRANSLATE_NOOP("tillow::StoreText", "An unexpected error occurred.")},
    Entry{StoreText::Connecting, QT_TRANSLATE_NOOP("tillow::StoreText", "Connecting\u2026")},
    Entry{StoreText::Online, QT_TRANSLATE_NOOP("tillow::StoreText", "Online")},
    Entry{StoreText::OfflineRetrying,
          QT_TRANSLATE_NOOP("tillow::StoreText", "Offline \u00B7 retrying")},
    Entry{StoreText::FirstProfileName, QT_TRANSLATE_NOOP("tillow::StoreText", "You")},
    Entry{StoreText::NewProfileName, QT_TRANSLATE_NOOP("tillow::StoreText", "New friend")},
    Entry{StoreText::PrivateBubble,
          QT_TRANSLATE_NOOP("tillow::StoreText", "A little moment for you")},
};

// Proves at compile time that indexing with an enum value finds its own entry, so storeText needs
// no search.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        // With Sent (5) and PreviewOnly (6) swapped, index 5 would hold kind 6 and the build would
        // stop here.
        if (std::size_t(kTexts[i].text) != i)
            return false;
    }
    // The loop cannot notice entries missing at the end, so the size is checked as well:
    // PrivateBubble is 26, and the table must hold 27. This line has to name the enum's last
    // value; a kind added after PrivateBubble takes its place here.
    return std::size_t(StoreText::PrivateBubble) + 1 == kTexts.size();
}
static_assert(inOrder(), "one entry per StoreText, in the enum's order");

} // namespace

// The context given to translate must be the same text as in the table's marks, or no translation
// is found. Qt then returns the source words, so the user sees English and not an empty text.
QString storeText(StoreText text, const QStringList& arguments) {
    QString words =
        QCoreApplication::translate("tillow::StoreText", kTexts[std::size_t(text)].words);
    // One pass over the places: an argument's own "%2" is never filled in turn.
    switch (arguments.size()) {
    // Nothing is filled in, so a text that has a "%1" keeps it visibly.
    case 0:
        return words;
    case 1:
        return words.arg(arguments[0]);
    default:
        // Two or more arguments end up here, and those after the second are not read. A single
        // argument takes the case above: Shared with "Fox" gives "Shared with Fox."
        return words.arg(arguments[0], arguments[1]);
    }
}

} // namespace tillow
