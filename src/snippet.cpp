// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "snippet.h"

namespace {

// Everything up to the heading text: the stylesheet, the two box styles and
// the opening of the heading.
const QString pageHead = QStringLiteral(
    "<link href=\"https://" BOOTSTRAP_CDN_HOST
    "/bootstrap/3.3.7/css/bootstrap.min.css\" rel=\"stylesheet\">"
    "<style type=\"text/css\">\t"
    ".chengguo {\tborder-radius: 10px; top: 10%; margin: 20px; border-style:dotted; border-width:1px; }"
    ".renwushu { top: 10%; margin: 20px; border-radius: 10px; border-style:dotted; border-width:1px; }"
    "</style>"
    "<div class=\"page-header\">\t<h2 class=\"text-center\">");

// Closes the heading and opens the first box, up to the first link target.
const QString firstBoxOpen = QStringLiteral(
    "</h2></div> "
    "<div class=\"row text-center\"> <div class=\"col-md-1\"></div> "
    "<div class=\"col-md-9 renwushu\"> <br /> <a href=\"");

const QString primaryButtonOpen = QStringLiteral(
    "\" class=\"btn btn-primary btn-lg btn-block\" role=\"button\">");

// Closes the first box and opens the results box, up to the second link target.
const QString secondBoxOpen = QStringLiteral(
    "</a><br /> </div> "
    "<div class=\"col-md-2\"></div> </div> "
    "<div class=\"row text-center\"> <div class=\"col-md-1\"></div> "
    "<div class=\"col-md-9 chengguo\"> "
    "<h3 class=\"text-center\" color=\"yellow\">毕业设计成果展示 </h3> <br /> <a href=\"");

const QString warningButtonOpen = QStringLiteral(
    "\" class=\"btn btn-warning btn-lg btn-block\" role=\"button\">");

const QString buttonClose = QStringLiteral("</a><br />");

const QString optionalButtonOpen = QStringLiteral("<a href=\"");

const QString secondBoxClose = QStringLiteral(
    "</div> <div class=\"col-md-2\"></div> </div>");

bool isWritten(const SnippetFields &fields, int entry)
{
    return entry < 2 || !fields.links[entry].isEmpty();
}

// The exact length, so that the fragment is allocated once.
int snippetLength(const SnippetFields &fields)
{
    int length = pageHead.size() + fields.name.size() + firstBoxOpen.size()
                 + primaryButtonOpen.size() + secondBoxOpen.size()
                 + warningButtonOpen.size() + buttonClose.size() + secondBoxClose.size();
    for (int entry = 0; entry < SnippetFields::EntryCount; ++entry) {
        if (!isWritten(fields, entry))
            continue;
        length += fields.links[entry].size() + fields.titles[entry].size();
        if (entry >= 2)
            length += optionalButtonOpen.size() + warningButtonOpen.size() + buttonClose.size();
    }
    return length;
}

} // namespace

QString composeSnippet(const SnippetFields &fields)
{
    QString html;
    html.reserve(snippetLength(fields));

    html += pageHead;
    html += fields.name;
    html += firstBoxOpen;
    html += fields.links[0];
    html += primaryButtonOpen;
    html += fields.titles[0];
    html += secondBoxOpen;
    html += fields.links[1];
    html += warningButtonOpen;
    html += fields.titles[1];
    html += buttonClose;

    for (int entry = 2; entry < SnippetFields::EntryCount; ++entry) {
        if (!isWritten(fields, entry))
            continue;
        html += optionalButtonOpen;
        html += fields.links[entry];
        html += warningButtonOpen;
        html += fields.titles[entry];
        html += buttonClose;
    }

    html += secondBoxClose;
    Q_ASSERT(html.size() == html.capacity());
    return html;
}
