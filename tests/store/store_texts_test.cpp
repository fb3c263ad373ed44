// The store's words, one row per kind: what the user reads, with its places filled.
#include "store/store_texts.h"

#include <gtest/gtest.h>

namespace tillow {
namespace {

// storeText picks the sentence for a kind and puts the arguments in its place. The loop checks
// only the rows listed here, so a new StoreText value needs a row of its own. A kind whose
// sentence has no place for an argument gets an empty list.
TEST(StoreTexts, EveryKindReadsAsWritten) {
    const struct {
        StoreText text;
        // What goes into the sentence's place, punctuation included. RelayUnreachable with "Timed
        // out." ends in "service. Timed out.", so the last full stop comes from the argument and
        // not from the sentence.
        QStringList arguments;
        // Held as UTF-8 bytes, because Connecting and OfflineRetrying contain characters outside
        // ASCII. The loop has to decode them with fromUtf8: read as Latin-1, the one ellipsis
        // would become three wrong characters.
        const char* shown;
    } cases[] = {
        {StoreText::SaveFailed, {"No space left"}, "Could not save changes: No space left"},
        {StoreText::NoLocalProfileCode,
         {"computer"},
         "That code does not belong to another profile on this computer."},
        {StoreText::LocalConnected, {}, "Connected. Your little circle is ready."},
        {StoreText::LocalNoFriend, {}, "Connect a local profile first."},
        {StoreText::LocalPaused, {}, "Sharing is paused for one of these profiles."},
        {StoreText::Sent, {"Bo"}, "Sent to Bo. Your character greets them on their screen."},
        {StoreText::PreviewOnly,
         {},
         "Preview only. Connect a friend in Circle to send this gesture to their screen."},
        {StoreText::LocalProfileCreated,
         {},
         "New local profile created. Customize it, then connect with an invite code."},
        {StoreText::RelayProfileCreated,
         {},
         "Profile created. Your internet code will appear in Circle once connected."},
        {StoreText::ShareNeedsFriend, {}, "Choose a connection and resume sharing first."},
        {StoreText::Shared, {"Bo"}, "Shared with Bo."},
        {StoreText::RelayUnreachable,
         {"Timed out."},
         "Could not connect to the internet service. Timed out."},
        {StoreText::WaitForConnection, {}, "Wait for the app to connect, then try the code again."},
        {StoreText::RelayConnected, {}, "Connected over the internet. Send a little hello."},
        {StoreText::RelayNoFriend, {}, "Connect with your friend's internet code first."},
        {StoreText::RelayPaused, {}, "Sharing is paused for one of you."},
        {StoreText::SendNotConfirmed,
         {"Timed out."},
         "Not confirmed sent. Timed out. Try again to retry this same moment."},
        {StoreText::ConnectionRemoved, {}, "Connection removed for both of you."},
        {StoreText::DeleteFailed, {"Timed out."}, "Profile was not deleted. Timed out."},
        {StoreText::RelayProfileDeleted, {}, "Internet profile and its exchanges deleted."},
        {StoreText::UnexpectedError, {}, "An unexpected error occurred."},
        {StoreText::Connecting, {}, "Connecting\u2026"},
        {StoreText::Online, {}, "Online"},
        {StoreText::OfflineRetrying, {}, "Offline \u00B7 retrying"},
        {StoreText::FirstProfileName, {}, "You"},
        {StoreText::NewProfileName, {}, "New friend"},
        {StoreText::PrivateBubble, {}, "A little moment for you"},
    };
    // EXPECT_EQ lets the loop go on after a failed row, so one run reports all the wrong texts,
    // and the streamed text tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(storeText(c.text, c.arguments), QString::fromUtf8(c.shown)) << c.shown;
    // A name with a place marker of its own is shown as it is.
    EXPECT_EQ(storeText(StoreText::Sent, {"%1 and %2"}),
              "Sent to %1 and %2. Your character greets them on their screen.");
}

} // namespace
} // namespace tillow
