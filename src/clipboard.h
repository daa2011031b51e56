// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CLIPBOARD_H
#define CLIPBOARD_H

#include <QString>

// True when the system clipboard (not the mouse selection) holds exactly
// this text as plain text.
bool clipboardHolds(const QString &text);

#endif // CLIPBOARD_H
