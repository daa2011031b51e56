#ifndef CLIPBOARD_H
#define CLIPBOARD_H

#include <QString>

// True when the system clipboard (not the mouse selection) holds exactly
// this text as plain text.
bool clipboardHolds(const QString &text);

#endif // CLIPBOARD_H
