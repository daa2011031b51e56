// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HOSTILEINPUT_H
#define HOSTILEINPUT_H

#include "snippet.h"

#include <QtTest>

// Rows of a "value" column with text a student could paste that tends to
// break HTML tools: the tool must carry every one of them over untouched.
inline void addHostileRows()
{
    // The most a QLineEdit holds.
    const int maxLength = 32767;
    QTest::newRow("maximum length") << QString(maxLength, QLatin1Char('x'));
    QTest::newRow("outside the BMP") << QStringLiteral("🎓毕业𠀀设计😀") + QChar(0xD83D);
    QTest::newRow("right-to-left") << QStringLiteral("مشروع التخرج \u202Eפרויקט\u202C");
    QTest::newRow("control characters and NUL")
        << QString::fromUtf16(u"a\0b\x01\x1b\t\r\n\x7f c", 11);
    QTest::newRow("quotes, angle brackets, ampersands")
        << QStringLiteral("\"'><script>alert(1)</script>&amp;&");
    QTest::newRow("only blanks") << QStringLiteral("     ");
}

// The name, every title and every link set to one value, so that all six
// entries are written and every position in the fragment holds it.
inline SnippetFields everyFieldSetTo(const QString &value)
{
    SnippetFields fields;
    fields.name = value;
    fields.titles.fill(value);
    fields.links.fill(value);
    return fields;
}

#endif // HOSTILEINPUT_H
