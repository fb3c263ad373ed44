#pragma once

// Every sentence and name the store shows the user, by kind, with its words in one table
// (store_texts.cpp), marked for translation in the context "tillow::StoreText".
#include <QString>
#include <QStringList>

namespace tillow {

enum class StoreText {
    // Notices. `%1`, `%2` are filled from the arguments, in order.
    SaveFailed,         // %1: the reason
    NoLocalProfileCode, // %1: this platform's noun for the computer
    LocalConnected,
    LocalNoFriend,
    LocalPaused,
    Sent, // %1: the friend's name
    PreviewOnly,
    LocalProfileCreated,
    RelayProfileCreated,
    ShareNeedsFriend,
    Shared,           // %1: the friend's name
    RelayUnreachable, // %1: what failed
    WaitForConnection,
    RelayConnected,
    RelayNoFriend,
    RelayPaused,
    SendNotConfirmed, // %1: what failed, as a sentence
    ConnectionRemoved,
    DeleteFailed, // %1: what failed
    RelayProfileDeleted,
    UnexpectedError,
    // The relay's state as the studio's header shows it.
    Connecting,
    Online,
    OfflineRetrying,
    // Names and texts the store gives things.
    FirstProfileName,
    NewProfileName,
    PrivateBubble,
};

// The words of `text` with `arguments` in its places.
QString storeText(StoreText text, const QStringList& arguments = {});

} // namespace tillow
