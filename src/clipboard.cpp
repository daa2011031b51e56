// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool clipboardHolds(const QString &text)
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard) == text;
}
