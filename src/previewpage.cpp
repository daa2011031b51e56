// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "previewpage.h"

// composePreviewPage puts this text into the title element without escaping it, so it must stay
// free of markup characters.
QString untitledPreviewTitle()
{
    return QStringLiteral("毕业设计网页预览");
}

QString composePreviewPage(const QString &name, const QString &fragment,
                           const QString &stylesheet)
{
    // R&D becomes R&amp;D here; a name of spaces alone is not empty, so it gets no fallback.
    const QString title = name.isEmpty() ? untitledPreviewTitle() : name.toHtmlEscaped();
    // Joining with + keeps a typed %1 intact, where chained arg() calls could replace it. The
    // declared charset must match the toUtf8() in writePreviewPage.
    return QStringLiteral("<!DOCTYPE html>\n"
                          "<html lang=\"zh-CN\">\n"
                          "<head>\n"
                          "<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>")
           + title
           + QStringLiteral("</title>\n"
                            "<style>\n")
           + stylesheet
           + QStringLiteral("\n</style>\n"
                            "</head>\n"
                            "<body>\n"
                            "<div class=\"container\">\n")
           + fragment
           + QStringLiteral("\n</div>\n"
                            "</body>\n"
                            "</html>\n");
}
