// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PREVIEWPAGE_H
#define PREVIEWPAGE_H

#include <QString>

// The title a preview page gets when the student has typed no name yet.
QString untitledPreviewTitle();

// Wraps the fragment in a complete UTF-8 page that a browser shows the way the
// student's web space will: the fragment goes in verbatim, inside a Bootstrap
// container; the name becomes the page title, escaped, since a title is text.
// The stylesheet (Bootstrap's own, which the fragment links to) is written
// into the page's head, so that the page looks right where the fragment's
// link cannot be reached; the fragment's link and style block follow it and
// win, as on the real page.
QString composePreviewPage(const QString &name, const QString &fragment,
                           const QString &stylesheet);

#endif // PREVIEWPAGE_H
