// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hostileinput.h"
#include "snippet.h"

#include <QtTest>

// QtTest stores table cells by meta type, so addColumn and QFETCH need SnippetFields registered
// before compose_data uses it.
Q_DECLARE_METATYPE(SnippetFields)

namespace {

// The build supplies the host as a string literal. Its length can differ between builds, so the
// size checks below add cdnHost.size() instead of counting it into their constants.
const QString cdnHost = QStringLiteral(EXPECTED_CDN_HOST);

const QString defaultTitle1 = QStringLiteral("毕业设计任务书");
const QString defaultTitle2 = QStringLiteral("毕业设计产品说明书");
const QString defaultTitle3 = QStringLiteral("毕业设计成果照片");

// The fields as the window starts: three default titles, nothing else.
SnippetFields defaultFields()
{
    SnippetFields fields;
    fields.titles[0] = defaultTitle1;
    fields.titles[1] = defaultTitle2;
    fields.titles[2] = defaultTitle3;
    return fields;
}

// The expected fragment, written out as HTML rather than piece by piece.
QString expectedPage(const QString &name, const QString &firstButton,
                     const QString &resultButtons)
{
    // The frame is fixed and only the host, the name and the two button texts vary. It supplies
    // the line break after the first button itself, while the result buttons must bring their own,
    // which is why primaryButton ends at the closing tag and warningButton does not.
    return QStringLiteral("<link href=\"https://") + cdnHost
           + QStringLiteral(
               "/bootstrap/3.3.7/css/bootstrap.min.css\" rel=\"stylesheet\">"
               "<style type=\"text/css\">\t.chengguo {\tborder-radius: 10px; top: 10%; "
               "margin: 20px; border-style:dotted; border-width:1px; }.renwushu { top: 10%; "
               "margin: 20px; border-radius: 10px; border-style:dotted; border-width:1px; }"
               "</style><div class=\"page-header\">\t<h2 class=\"text-center\">")
           + name
           + QStringLiteral("</h2></div> <div class=\"row text-center\"> "
                            "<div class=\"col-md-1\"></div> <div class=\"col-md-9 renwushu\"> "
                            "<br /> ")
           + firstButton
           + QStringLiteral("<br /> </div> <div class=\"col-md-2\"></div> </div> "
                            "<div class=\"row text-center\"> <div class=\"col-md-1\"></div> "
                            "<div class=\"col-md-9 chengguo\"> <h3 class=\"text-center\" "
                            "color=\"yellow\">毕业设计成果展示 </h3> <br /> ")
           + resultButtons
           + QStringLiteral("</div> <div class=\"col-md-2\"></div> </div>");
}

QString primaryButton(const QString &link, const QString &title)
{
    // Link and title go in as they are, without escaping, because the fragment is expected to
    // carry them verbatim.
    return QStringLiteral("<a href=\"") + link
           + QStringLiteral("\" class=\"btn btn-primary btn-lg btn-block\" role=\"button\">")
           + title + QStringLiteral("</a>");
}

QString warningButton(const QString &link, const QString &title)
{
    // With both arguments empty this is 76 characters long, the figure that
    // hostileInputStaysVerbatim adds for each optional entry.
    return QStringLiteral("<a href=\"") + link
           + QStringLiteral("\" class=\"btn btn-warning btn-lg btn-block\" role=\"button\">")
           + title + QStringLiteral("</a><br />");
}

} // namespace

// Checks composeSnippet against text built independently of it. The helpers above build most
// expectations, and one test spells its fragment out in full so that a mistake in the helpers
// cannot hide the same mistake in the tool.
class TestSnippet : public QObject
{
    Q_OBJECT

private slots:
    void defaultFieldsGiveTheExactFragment();
    void emptyFieldsKeepTheFixedFrame();
    void compose_data();
    void compose();
    void hostileInputStaysVerbatim_data();
    void hostileInputStaysVerbatim();
};

void TestSnippet::defaultFieldsGiveTheExactFragment()
{
    // Written out in full once, so that a slip in any fixed piece shows.
    const QString expected =
        QStringLiteral("<link href=\"https://") + cdnHost
        + QStringLiteral(
            "/bootstrap/3.3.7/css/bootstrap.min.css\" rel=\"stylesheet\"><style type=\"text/css\">\t"
            ".chengguo {\tborder-radius: 10px; top: 10%; margin: 20px; border-style:dotted; "
            "border-width:1px; }.renwushu { top: 10%; margin: 20px; border-radius: 10px; "
            "border-style:dotted; border-width:1px; }</style><div class=\"page-header\">\t"
            "<h2 class=\"text-center\"></h2></div> <div class=\"row text-center\"> "
            "<div class=\"col-md-1\"></div> <div class=\"col-md-9 renwushu\"> <br /> "
            "<a href=\"\" class=\"btn btn-primary btn-lg btn-block\" role=\"button\">"
            "毕业设计任务书</a><br /> </div> <div class=\"col-md-2\"></div> </div> "
            "<div class=\"row text-center\"> <div class=\"col-md-1\"></div> "
            "<div class=\"col-md-9 chengguo\"> <h3 class=\"text-center\" color=\"yellow\">"
            "毕业设计成果展示 </h3> <br /> <a href=\"\" class=\"btn btn-warning btn-lg btn-block\" "
            "role=\"button\">毕业设计产品说明书</a><br /></div> <div class=\"col-md-2\"></div> "
            "</div>");

    const QString html = composeSnippet(defaultFields());
    QCOMPARE(html, expected);
    // The frame with two empty entries has 853 characters; the first title adds 7 and the second
    // 9, which makes 869. The third title adds nothing because its link is empty.
    QCOMPARE(html.size(), 869 + cdnHost.size());
}

void TestSnippet::emptyFieldsKeepTheFixedFrame()
{
    // Entries 1 and 2 are written even when both their fields are empty; only entries 3 to 6
    // depend on having a link.
    const QString html = composeSnippet(SnippetFields());
    QCOMPARE(html, expectedPage(QString(), primaryButton(QString(), QString()),
                                warningButton(QString(), QString())));
    QCOMPARE(html.size(), 853 + cdnHost.size());
}

void TestSnippet::compose_data()
{
    QTest::addColumn<SnippetFields>("fields");
    QTest::addColumn<QString>("expected");

    const QString defaultFirst = primaryButton(QString(), defaultTitle1);
    const QString defaultSecond = warningButton(QString(), defaultTitle2);

    // The same variable serves the whole table. Each row stores a copy, and the variable is reset
    // to the defaults before the next one, so no value leaks from row to row.
    SnippetFields fields = defaultFields();
    fields.titles[2] = QStringLiteral("成果照片（新）");
    QTest::newRow("title 3 without its link is left out")
        << fields << expectedPage(QString(), defaultFirst, defaultSecond);

    fields = defaultFields();
    fields.links[2] = QStringLiteral("https://pan.example/3");
    QTest::newRow("link 3 alone brings its default title")
        << fields
        << expectedPage(QString(), defaultFirst,
                        defaultSecond
                            + warningButton(QStringLiteral("https://pan.example/3"), defaultTitle3));

    fields = defaultFields();
    // Array indexes run one behind the entry numbers in the row names, so links[3] is link 4. Its
    // title is empty by default, and the button is still written, with no text.
    fields.links[3] = QStringLiteral("a");
    QTest::newRow("link 4 alone")
        << fields
        << expectedPage(QString(), defaultFirst,
                        defaultSecond + warningButton(QStringLiteral("a"), QString()));

    fields = defaultFields();
    fields.titles[3] = QStringLiteral("T4");
    fields.titles[5] = QStringLiteral("T6");
    fields.links[3] = QStringLiteral("L4");
    // Entry 5 gets a link but no title, to show that it is the link that decides and that the
    // order follows the entry numbers.
    fields.links[4] = QStringLiteral("L5");
    fields.links[5] = QStringLiteral("L6");
    QTest::newRow("link 5 without a title sits between 4 and 6")
        << fields
        << expectedPage(QString(), defaultFirst,
                        defaultSecond + warningButton(QStringLiteral("L4"), QStringLiteral("T4"))
                            + warningButton(QStringLiteral("L5"), QString())
                            + warningButton(QStringLiteral("L6"), QStringLiteral("T6")));

    fields = defaultFields();
    fields.titles[5] = QStringLiteral("T6");
    // Entries 3 to 5 have no link here and must leave no gap or empty button between entries 2 and
    // 6.
    fields.links[5] = QStringLiteral("L6");
    QTest::newRow("link 6 alone follows entry 2")
        << fields
        << expectedPage(QString(), defaultFirst,
                        defaultSecond + warningButton(QStringLiteral("L6"), QStringLiteral("T6")));

    fields = defaultFields();
    // The link is tested for being empty without trimming it first, so a single blank is enough to
    // bring in the entry.
    fields.links[3] = QStringLiteral(" ");
    QTest::newRow("a link of one blank counts")
        << fields
        << expectedPage(QString(), defaultFirst,
                        defaultSecond + warningButton(QStringLiteral(" "), QString()));

    fields = defaultFields();
    fields.name = QStringLiteral("王五");
    // Gives each entry its own pair, T1 and L1 up to T6 and L6, so that two swapped entries, or a
    // title paired with the wrong link, change the result.
    for (int entry = 0; entry < SnippetFields::EntryCount; ++entry) {
        fields.titles[entry] = QStringLiteral("T%1").arg(entry + 1);
        fields.links[entry] = QStringLiteral("L%1").arg(entry + 1);
    }
    QTest::newRow("all six links")
        << fields
        << expectedPage(QStringLiteral("王五"),
                        primaryButton(QStringLiteral("L1"), QStringLiteral("T1")),
                        warningButton(QStringLiteral("L2"), QStringLiteral("T2"))
                            + warningButton(QStringLiteral("L3"), QStringLiteral("T3"))
                            + warningButton(QStringLiteral("L4"), QStringLiteral("T4"))
                            + warningButton(QStringLiteral("L5"), QStringLiteral("T5"))
                            + warningButton(QStringLiteral("L6"), QStringLiteral("T6")));

    fields = defaultFields();
    fields.name = QStringLiteral("张三<br/>电子&信息");
    // The quotes would end the href attribute in a browser, yet the expected text keeps them: what
    // is typed is carried over, not repaired.
    fields.links[0] = QStringLiteral("https://a.example/?q=\"x\"&y=<z>");
    fields.titles[1] = QStringLiteral("A & B's \"C\" <b>");
    QTest::newRow("markup and quotes stay verbatim")
        << fields
        << expectedPage(QStringLiteral("张三<br/>电子&信息"),
                        primaryButton(QStringLiteral("https://a.example/?q=\"x\"&y=<z>"),
                                      defaultTitle1),
                        warningButton(QString(), QStringLiteral("A & B's \"C\" <b>")));

    fields = defaultFields();
    fields.name = QStringLiteral("2018届应用电子40718265 李四的毕业设计");
    // The international host name and path must stay as typed, neither converted to ASCII nor
    // percent-encoded.
    fields.links[1] = QStringLiteral("https://例子.测试/说明书.pdf");
    fields.titles[1] = QStringLiteral("产品说明书");
    QTest::newRow("non-ASCII text")
        << fields
        << expectedPage(QStringLiteral("2018届应用电子40718265 李四的毕业设计"), defaultFirst,
                        warningButton(QStringLiteral("https://例子.测试/说明书.pdf"),
                                      QStringLiteral("产品说明书")));
}

void TestSnippet::compose()
{
    QFETCH(SnippetFields, fields);
    QFETCH(QString, expected);

    QCOMPARE(composeSnippet(fields), expected);
}

void TestSnippet::hostileInputStaysVerbatim_data()
{
    QTest::addColumn<QString>("value");

    addHostileRows();
}

void TestSnippet::hostileInputStaysVerbatim()
{
    QFETCH(QString, value);

    const SnippetFields fields = everyFieldSetTo(value);

    QString warningButtons;
    // Entry 1 is the primary button, so the warning buttons are the five entries from 2 to 6,
    // alike because every field holds the same value.
    for (int entry = 2; entry <= 6; ++entry)
        warningButtons += warningButton(value, value);
    const QString expected = expectedPage(value, primaryButton(value, value), warningButtons);

    const QString html = composeSnippet(fields);
    // The sizes are compared first, so a lost or added character shows up as two numbers, and the
    // contents are then compared as a whole.
    QCOMPARE(html.size(), expected.size());
    QVERIFY(html == expected);
    // Fixed text plus the host, four optional entries, thirteen copies of the value.
    QCOMPARE(html.size(), 853 + cdnHost.size() + 4 * 76 + 13 * value.size());
}

// Composing needs strings only, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestSnippet)
#include "tst_snippet.moc"
