#pragma once
#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace velmor::test {

// Key presses that type the text into a widget, one character each (the key of its capital, the
// character as the event's text), as a keyboard's events reach a focused field.
inline void typeKeys(QWidget& widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &key);
    }
}

} // namespace velmor::test
