/*
 * Reads and writes plain text on the desktop clipboard, looking it up anew for each call and
 * leaving X11's primary selection alone.
 */
#include "platform/system/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velmor::system {

namespace {
// Null without an application object or with a plain QCoreApplication, so the callers do nothing,
// return false or return none.
QClipboard* clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
} // namespace

void ClipboardPasteboard::clearContents()
{
    if (QClipboard* c = clipboard()) c->clear(QClipboard::Clipboard);
}

bool ClipboardPasteboard::setString(const QString& text)
{
    QClipboard* c = clipboard();
    if (!c) return false;
    c->setText(text, QClipboard::Clipboard);
    return true;
}

std::optional<QString> ClipboardPasteboard::string()
{
    QClipboard* c = clipboard();
    if (!c) return std::nullopt;
    const QMimeData* mime = c->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasText()) return std::nullopt;
    return mime->text();
}

} // namespace velmor::system
