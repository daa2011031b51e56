// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SNIPPET_H
#define SNIPPET_H

#include <QString>

#include <array>

// What the student typed: the page heading and up to six documents, each a
// button title and the address it links to.
struct SnippetFields
{
    static constexpr int EntryCount = 6;

    QString name;
    std::array<QString, EntryCount> titles;
    std::array<QString, EntryCount> links;
};

// Builds the Bootstrap 3 fragment for the project page. Field values go in
// verbatim: the student is writing their own HTML, so nothing is escaped.
// Entries 1 and 2 are always written; entries 3 to 6 only when their link is
// not empty.
QString composeSnippet(const SnippetFields &fields);

#endif // SNIPPET_H
