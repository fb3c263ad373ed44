#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tillow {

// Replaces the file at `path` with `bytes` so that it holds either its old content or all of
// the new, also after a crash: every byte is written (each write's count checked), the file is
// synced and closed, renamed over the old one, and the folder is synced so that the rename
// lasts. A symbolic link is followed and its target replaced. A new file gets the usual
// permissions, a replaced one keeps its own. Safe to call from any thread.
//
// Returns nothing on success, else the system's reason (such as "No space left on device").
// A failure before the rename leaves the old file byte for byte as it was and no temporary
// file behind; only the folder's sync comes after it, so the new file is in place when that
// one fails.
//
// QSaveFile is not enough here: Qt 6.4's commit() renames even when the buffered bytes failed
// to reach the file at its closing flush, and ignores the sync's result.
[[nodiscard]] std::optional<QString> writeFileAtomically(const QString& path, QByteArrayView bytes);

} // namespace tillow
