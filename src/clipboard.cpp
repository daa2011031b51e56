#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool clipboardHolds(const QString &text)
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard) == text;
}
