// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QString>

// The star bound to the type, not to the name.
int length(const QString* text)
{
    return text->size();
}
