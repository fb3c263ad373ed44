/*
 * Needs a running QGuiApplication, which owns the clipboard written to here.
 */
#include "studio/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tillow {

void Clipboard::copyText(const QString& text) const {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace tillow
