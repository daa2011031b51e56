// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hostileinput.h"
#include "previewpage.h"
#include "snippet.h"

#include <QtTest>

// Bootstrap's stylesheet as the tool carries it.
static QString bootstrapStylesheet()
{
    QFile file(QStringLiteral(BOOTSTRAP_CSS));
    // QVERIFY leaves a function with a bare return, so it cannot be used in a helper that returns
    // a string. qFatal ends the run here, before a test can compare against an empty stylesheet.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", BOOTSTRAP_CSS);
    return QString::fromUtf8(file.readAll());
}

class TestPreviewPage : public QObject
{
    Q_OBJECT

private slots:
    void wrapsFragmentInCompletePage_data();
    void wrapsFragmentInCompletePage();
    void titleIsEscapedName_data();
    void titleIsEscapedName();
};

void TestPreviewPage::wrapsFragmentInCompletePage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fragment");

    // Without a link the third title stays out of the fragment, so this row wraps one that holds
    // only the first two titles and an empty heading.
    SnippetFields defaults;
    defaults.titles[0] = QStringLiteral("毕业设计任务书");
    defaults.titles[1] = QStringLiteral("毕业设计产品说明书");
    defaults.titles[2] = QStringLiteral("毕业设计成果照片");
    QTest::newRow("defaults") << QString() << composeSnippet(defaults);

    const SnippetFields full = everyFieldSetTo(QString(32767, QLatin1Char('x')));
    QTest::newRow("every field full") << full.name << composeSnippet(full);

    const SnippetFields markup = everyFieldSetTo(QStringLiteral("张三<br/>\"2018\" & 'x'"));
    QTest::newRow("markup and quotes") << markup.name << composeSnippet(markup);

    const SnippetFields nonBmp = everyFieldSetTo(QStringLiteral("🎓毕业𠀀设计😀"));
    QTest::newRow("outside the BMP") << nonBmp.name << composeSnippet(nonBmp);
}

void TestPreviewPage::wrapsFragmentInCompletePage()
{
    QFETCH(QString, name);
    QFETCH(QString, fragment);

    const QString stylesheet = bootstrapStylesheet();
    // The checks below run on UTF-8 bytes, so a character lost in the conversion to the encoding
    // the page declares shows as a mismatch.
    const QByteArray page = composePreviewPage(name, fragment, stylesheet).toUtf8();
    const QByteArray fragmentBytes = fragment.toUtf8();
    const QByteArray stylesheetBytes = stylesheet.toUtf8();

    QVERIFY(page.startsWith("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n"));
    // The stylesheet, unchanged and once, closes the head: before the
    // fragment, whose own link and style block then take precedence.
    QCOMPARE(page.count(stylesheetBytes), 1);
    const int style = page.indexOf("\n<style>\n" + stylesheetBytes + "\n</style>\n</head>\n<body>\n");
    // indexOf gives -1 for a missing block, and -1 is not greater than any result of the other
    // search, so this also fails when the style block is absent.
    QVERIFY(style > page.indexOf("</title>"));
    QVERIFY(page.contains("<meta charset=\"utf-8\">"));
    QVERIFY(page.contains("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
    // Exactly one copy, so the position found below can only be that of the fragment in the body.
    QCOMPARE(page.count(fragmentBytes), 1);
    // Unescaped, in the body, inside Bootstrap's container.
    const int body = page.indexOf("<body>\n<div class=\"container\">\n");
    QVERIFY(body > style);
    QVERIFY(page.indexOf(fragmentBytes) > body);
    QVERIFY(page.endsWith(fragmentBytes + "\n</div>\n</body>\n</html>\n"));
}

void TestPreviewPage::titleIsEscapedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");

    // clang-format off
    QTest::newRow("plain") << "2018届应用电子 张三的毕业设计" << "2018届应用电子 张三的毕业设计";
    QTest::newRow("markup") << "张三<br/><script>x</script>"
                            << "张三&lt;br/&gt;&lt;script&gt;x&lt;/script&gt;";
    // Double quotes become &quot; as well, although a title element would not need it; the
    // expected text fixes that form.
    QTest::newRow("quotes and ampersand") << "\"A\" & B" << "&quot;A&quot; &amp; B";
    QTest::newRow("outside the BMP") << "🎓𠀀" << "🎓𠀀";
    // clang-format on
    QTest::newRow("empty") << "" << untitledPreviewTitle();
}

void TestPreviewPage::titleIsEscapedName()
{
    QFETCH(QString, name);
    QFETCH(QString, title);

    const QString page = composePreviewPage(name, QStringLiteral("<p>fragment</p>"),
                                            QStringLiteral("p{color:red}"));
    QCOMPARE(page.count(QStringLiteral("<title>")), 1);
    // 7 is the length of "<title>", so start is the first character of the title and the distance
    // to "</title>" is its length.
    const int start = page.indexOf(QStringLiteral("<title>")) + 7;
    QCOMPARE(page.mid(start, page.indexOf(QStringLiteral("</title>")) - start), title);
    // Without this, the "empty" row would also pass if the fallback title were itself empty.
    QVERIFY(!untitledPreviewTitle().isEmpty());
}

// No application object is created, so composePreviewPage has to work without one.
QTEST_APPLESS_MAIN(TestPreviewPage)
#include "tst_previewpage.moc"
