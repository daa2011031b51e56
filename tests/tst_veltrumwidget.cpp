// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clipboard.h"
#include "hostileinput.h"
#include "previewpage.h"
#include "snippet.h"
#include "veltrumwidget.h"

#include <QtTest>
#include <QtWidgets>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>

#include <future>
#include <thread>
#endif

// __GLIBC_PREREQ exists only with glibc, so it gets an #if of its own.
#ifdef __GLIBC__
#include <malloc.h>
#if __GLIBC_PREREQ(2, 33)
// keystrokesDoNotGrowMemory is skipped where this is not defined, since mallinfo2 came with glibc
// 2.33.
#define HAVE_MALLINFO2 1
#endif
#endif

namespace {

// Messages Qt logged while a window was built; connectSlotsByName reports a
// slot whose name matches no child or signal only this way.
QStringList loggedMessages;
// Filled in by init() when it installs recordMessage, so it is null until then; recordMessage
// checks it for that reason.
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The message is kept and then passed on, so recording does not swallow what the handler
    // before it would have printed.
    loggedMessages << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// What a modal message box showed before the test dismissed it.
struct ShownBox
{
    // Stays false when no box appeared; the other members then keep their defaults, and a test
    // that expects silence checks this one.
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
};

// Clicks `button` and answers the modal box it opens with that box's first
// button, as a user would, so that the test does not hang in its event loop.
ShownBox clickAndDismissBox(QAbstractButton *button)
{
    // A modal box runs its own event loop inside the click, so mouseClick does not return until
    // the box is closed. The timer fires within that loop, copies what the box shows and closes
    // it. If no box opens, mouseClick returns at once and the untouched `seen` goes back to the
    // caller.
    ShownBox seen;
    QTimer poll;
    poll.setInterval(10);
    // The lambda refers to locals of this function. That holds because the timer is one of them
    // and is destroyed, with its connection, before `seen`.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so only one box is answered; a second box from the same click
        // would be left open and the test would hang.
        poll.stop();
        seen.shown = true;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        // Counted separately because standardButtons() does not include buttons added with a text
        // of their own.
        seen.buttonCount = box->buttons().size();
        // Must come last: the click closes the box, which may be gone once control returns to its
        // opener.
        box->buttons().constFirst()->click();
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return seen;
}

// Types text one character at a time as real key events; keyClicks asserts
// on characters that have no key code, such as Chinese.
void typeText(QWidget *widget, const QString &text)
{
    // Goes through UTF-16 units, so a character outside the BMP would arrive as two events, one
    // for each surrogate.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Stands in for the browser: records what the tool asked to open, while it
// is installed as the handler of file URLs.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    // The handler is called through the slot's name, so the class needs Q_OBJECT and the string
    // must match the slot `open`.
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Taken out again before the object goes, or Qt would keep a receiver that no longer exists.
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

#ifdef Q_OS_WIN
// Another program holding the Windows clipboard open. A thread of our own
// does as well: the clipboard is opened per thread.
class ClipboardHeldOpen
{
public:
    // The thread starts while the members are being initialized and uses both promises at once, so
    // they have to be constructed before it.
    ClipboardHeldOpen()
        : holder([this] {
            // Hands the outcome to isHeld(), which waits for it; a click made before this point
            // could find the clipboard still free.
            opened.set_value(OpenClipboard(nullptr) != 0);
            // Blocks until the destructor lets go. Opening and closing must happen on the same
            // thread, so the destructor cannot close the clipboard itself.
            letGo.get_future().wait();
            CloseClipboard();
        })
    {
    }
    ~ClipboardHeldOpen()
    {
        // Has to precede join(), since the thread ends only after this signal and join() would
        // otherwise wait forever.
        letGo.set_value();
        holder.join();
    }
    // Can be called once per object: a promise hands out its future a single time, and a second
    // get_future() throws.
    bool isHeld() { return opened.get_future().get(); }

private:
    // Members are initialized in the order of declaration, so both promises must stay above
    // `holder`.
    std::promise<bool> opened;
    std::promise<void> letGo;
    std::thread holder;
};
#endif

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file, so callers
    // compare with contents that are not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Drives the real window through key and mouse events and reads back the preview, the clipboard,
// the message boxes and the page handed to the browser. QtTest calls init() and cleanup() around
// each test function and each row of its table, so every case starts with a new window and an
// empty clipboard.
class TestVeltrumWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slotsConnectWithoutWarnings();
    void form_data();
    void form();
    void texts_data();
    void texts();
    void accessibleNames_data();
    void accessibleNames();
    void windowGeometry();
    void titleFieldsStayNarrowWhenWidened();

    void nothingIsGeneratedAtStartUp();
    void watchedFieldRefreshesPreview_data();
    void watchedFieldRefreshesPreview();
    void titleAloneWaitsForNextRefresh();
    void clearingLinkDropsItsEntry();
    void chineseKeystrokesReachThePreview();

    void hostileTextReachesClipboardUnchanged_data();
    void hostileTextReachesClipboardUnchanged();
    void keystrokesDoNotGrowMemory();

    void copyPutsFragmentOnClipboard();
    void copyIgnoresHandEditsInPreview();
    void copyWithEmptyLinksStillSucceeds();
    void copyReportsClipboardThatDidNotTakeText();
    void copyReportsClipboardHeldOpen();
    void clipboardHolds_data();
    void clipboardHolds();

    void previewOpensPageOfFields_data();
    void previewOpensPageOfFields();
    void secondPreviewOverwritesPage();
    void previewFolderGoesWithWindow();
    void previewReportsPageThatCannotBeWritten();
    void previewReportsBrowserThatCannotStart();

private:
    template<typename T = QLineEdit>
    T *child(const QString &name) const
    {
        // Searches all descendants by object name and type. A missing child ends the run through
        // qFatal, so callers use the pointer without checking it.
        auto *found = window->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    // Reads the text as the widget holds it, which may differ from the generated fragment where
    // that contains control characters.
    QString preview() const { return child<QPlainTextEdit>(QStringLiteral("textEdit"))->toPlainText(); }

    // Owned by the test: created in init() and deleted in cleanup(), or earlier by a test that
    // needs to see the window go.
    VeltrumWidget *window = nullptr;
};

void TestVeltrumWidget::init()
{
    // Without this, text left by an earlier case could satisfy a clipboard check.
    QGuiApplication::clipboard()->clear();
    loggedMessages.clear();
    // The recorder is active only while the window is constructed, which is when slots are
    // connected by name; the handler that was there before is put back right after.
    previousHandler = qInstallMessageHandler(recordMessage);
    window = new VeltrumWidget;
    qInstallMessageHandler(previousHandler);
}

void TestVeltrumWidget::cleanup()
{
    delete window;
    // Leaves no dangling pointer behind for the time until init() sets the next window.
    window = nullptr;
}

void TestVeltrumWidget::slotsConnectWithoutWarnings()
{
    // A mistyped slot name still compiles and shows only as this warning, so each recorded message
    // is searched for it and printed on failure.
    for (const QString &message : std::as_const(loggedMessages))
        QVERIFY2(!message.contains(QLatin1String("connectSlotsByName")), qPrintable(message));
}

void TestVeltrumWidget::form_data()
{
    // Each layout with the object names of what it holds, left to right or
    // top to bottom; "-" stands for a spacer.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("layoutClass");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("itemClasses");

    // The six link rows share the same three classes, in the order label, title, link.
    const QStringList labelTitleLink = {QStringLiteral("QLabel"), QStringLiteral("QLineEdit"),
                                        QStringLiteral("QLineEdit")};
    // clang-format off
    QTest::newRow("window") << "verticalLayout" << "QVBoxLayout"
                            << QStringList{"horizontalLayout_11", "horizontalLayout_13",
                                           "horizontalLayout_16", "horizontalLayout_15",
                                           "horizontalLayout_10", "horizontalLayout_9",
                                           "horizontalLayout_14", "horizontalLayout_12",
                                           "textEdit", "horizontalLayout_17"}
                            << QStringList{"QHBoxLayout", "QHBoxLayout", "QHBoxLayout",
                                           "QHBoxLayout", "QHBoxLayout", "QHBoxLayout",
                                           "QHBoxLayout", "QHBoxLayout", "QPlainTextEdit",
                                           "QHBoxLayout"};
    QTest::newRow("headings") << "horizontalLayout_11" << "QHBoxLayout"
                              << QStringList{"label_11", "-", "label_12"}
                              << QStringList{"QLabel", "-", "QLabel"};
    QTest::newRow("name") << "horizontalLayout_13" << "QHBoxLayout"
                          << QStringList{"label_17", "nameEdit", "-"}
                          << QStringList{"QLabel", "QLineEdit", "-"};
    QTest::newRow("link 1") << "horizontalLayout_16" << "QHBoxLayout"
                            << QStringList{"label_16", "title_Edit1", "link_Edit1"} << labelTitleLink;
    QTest::newRow("link 2") << "horizontalLayout_15" << "QHBoxLayout"
                            << QStringList{"label_15", "title_Edit2", "link_Edit2"} << labelTitleLink;
    QTest::newRow("link 3") << "horizontalLayout_10" << "QHBoxLayout"
                            << QStringList{"label_10", "title_Edit3", "link_Edit3"} << labelTitleLink;
    QTest::newRow("link 4") << "horizontalLayout_9" << "QHBoxLayout"
                            << QStringList{"label_9", "title_Edit4", "link_Edit4"} << labelTitleLink;
    QTest::newRow("link 5") << "horizontalLayout_14" << "QHBoxLayout"
                            << QStringList{"label_14", "title_Edit5", "link_Edit5"} << labelTitleLink;
    // The numbers in the object names do not follow the rows: horizontalLayout_12 holds label_13,
    // while horizontalLayout_13 holds the name row. The table keeps the names as they are in the
    // form.
    QTest::newRow("link 6") << "horizontalLayout_12" << "QHBoxLayout"
                            << QStringList{"label_13", "title_Edit6", "link_Edit6"} << labelTitleLink;
    QTest::newRow("buttons") << "horizontalLayout_17" << "QHBoxLayout"
                             << QStringList{"-", "previewButton", "copyButton_2"}
                             << QStringList{"-", "QPushButton", "QPushButton"};
    // clang-format on
}

void TestVeltrumWidget::form()
{
    QFETCH(QString, layout);
    QFETCH(QString, layoutClass);
    QFETCH(QStringList, items);
    QFETCH(QStringList, itemClasses);

    // Looked up as QBoxLayout, which matches both the horizontal and the vertical kind; the class
    // name is then compared exactly.
    auto *box = child<QBoxLayout>(layout);
    QCOMPARE(box->metaObject()->className(), qPrintable(layoutClass));
    QCOMPARE(box->spacing(), 6);
    // Checked before the loop, so that itemAt(i) is within range for each expected name.
    QCOMPARE(box->count(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        QLayoutItem *item = box->itemAt(i);
        if (items[i] == QLatin1String("-")) {
            // Null for an item that holds a widget or a layout, so the check below has to come
            // before the spacer is used.
            QSpacerItem *spacer = item->spacerItem();
            QVERIFY2(spacer, qPrintable(QStringLiteral("item %1 is no spacer").arg(i)));
            QCOMPARE(spacer->sizeHint(), QSize(40, 20));
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            continue;
        }
        // An item holds either a widget or a nested layout. If it is a spacer after all, both are
        // null and the next check reports it.
        QObject *object = item->widget() ? static_cast<QObject *>(item->widget()) : item->layout();
        QVERIFY2(object, qPrintable(QStringLiteral("item %1 is empty").arg(i)));
        QCOMPARE(object->objectName(), items[i]);
        QCOMPARE(object->metaObject()->className(), qPrintable(itemClasses[i]));
        // A second object with the same name could be found in place of this one, and child()
        // would then hand the wrong widget to the other tests.
        QCOMPARE(window->findChild<QObject *>(items[i]), object);
    }
}

void TestVeltrumWidget::texts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("expected");

    const QString other = QStringLiteral("其他（需要时填入）");
    // The leading blanks are part of the label's text and are compared with it.
    QTest::newRow("heading title") << "label_11" << QByteArray("text")
                                   << QStringLiteral("                    标题");
    QTest::newRow("heading link") << "label_12" << QByteArray("text") << QStringLiteral("链接");
    QTest::newRow("name label") << "label_17" << QByteArray("text") << QStringLiteral("学生姓名");
    QTest::newRow("name") << "nameEdit" << QByteArray("text") << QString();
    QTest::newRow("name placeholder") << "nameEdit" << QByteArray("placeholderText")
                                      << QStringLiteral("2018届应用电子40718265 xxx的毕业设计");
    QTest::newRow("label 1") << "label_16" << QByteArray("text") << QStringLiteral("链接1");
    QTest::newRow("label 2") << "label_15" << QByteArray("text") << QStringLiteral("链接2");
    QTest::newRow("label 3") << "label_10" << QByteArray("text") << QStringLiteral("链接3");
    QTest::newRow("label 4") << "label_9" << QByteArray("text") << QStringLiteral("链接4");
    QTest::newRow("label 5") << "label_14" << QByteArray("text") << QStringLiteral("链接5");
    QTest::newRow("label 6") << "label_13" << QByteArray("text") << QStringLiteral("链接6");
    QTest::newRow("title 1") << "title_Edit1" << QByteArray("text") << QStringLiteral("毕业设计任务书");
    QTest::newRow("title 2") << "title_Edit2" << QByteArray("text") << QStringLiteral("毕业设计产品说明书");
    QTest::newRow("title 3") << "title_Edit3" << QByteArray("text") << QStringLiteral("毕业设计成果照片");
    QTest::newRow("title 4") << "title_Edit4" << QByteArray("text") << QString();
    QTest::newRow("title 4 placeholder") << "title_Edit4" << QByteArray("placeholderText") << other;
    QTest::newRow("title 5") << "title_Edit5" << QByteArray("text") << QString();
    QTest::newRow("title 5 placeholder") << "title_Edit5" << QByteArray("placeholderText") << other;
    QTest::newRow("title 6") << "title_Edit6" << QByteArray("text") << QString();
    QTest::newRow("title 6 placeholder") << "title_Edit6" << QByteArray("placeholderText") << other;
    // Adds two rows per link field, one for its text and one for its placeholder, both expected to
    // be empty. The row name may be a temporary because newRow copies it.
    for (int n = 1; n <= 6; ++n) {
        const QString link = QStringLiteral("link_Edit%1").arg(n);
        QTest::newRow(qPrintable(link)) << link << QByteArray("text") << QString();
        QTest::newRow(qPrintable(link + " placeholder"))
            << link << QByteArray("placeholderText") << QString();
    }
    QTest::newRow("preview") << "textEdit" << QByteArray("plainText") << QString();
    QTest::newRow("preview placeholder")
        << "textEdit" << QByteArray("placeholderText")
        << QStringLiteral("使用说明：将每一篇文章的标题及链接填入相应的方框内，然后点击复制链接代码。");
    QTest::newRow("copy button") << "copyButton_2" << QByteArray("text")
                                 << QStringLiteral("复制链接代码");
    QTest::newRow("preview button") << "previewButton" << QByteArray("text")
                                    << QStringLiteral("在浏览器中预览");
}

void TestVeltrumWidget::texts()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, expected);

    // Reads the property by name through the meta-object, so one test serves labels, line edits,
    // buttons and the preview alike.
    const QVariant value = child<QWidget>(object)->property(property.constData());
    // An unknown property gives an invalid value that converts to an empty string, which would
    // pass in the rows that expect one.
    QVERIFY(value.isValid());
    QCOMPARE(value.toString(), expected);
}

void TestVeltrumWidget::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");

    // clang-format off
    QTest::newRow("name") << "nameEdit" << "学生姓名";
    // The names contain the entry number, for example 链接3标题 and 链接3地址, so that the twelve fields
    // can be told apart when heard without the layout.
    for (int n = 1; n <= 6; ++n) {
        QTest::newRow(qPrintable(QStringLiteral("title %1").arg(n)))
            << QStringLiteral("title_Edit%1").arg(n) << QStringLiteral("链接%1标题").arg(n);
        QTest::newRow(qPrintable(QStringLiteral("link %1").arg(n)))
            << QStringLiteral("link_Edit%1").arg(n) << QStringLiteral("链接%1地址").arg(n);
    }
    QTest::newRow("preview") << "textEdit" << "代码预览";
    QTest::newRow("preview button") << "previewButton" << "在浏览器中预览";
    QTest::newRow("copy button") << "copyButton_2" << "复制链接代码";
    // clang-format on
}

// What a screen reader announces for each field, as Qt's accessibility
// layer reports it.
void TestVeltrumWidget::accessibleNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child<QWidget>(object));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // The buddy link ties the name label to its field; it does not depend on the row and is
    // checked again in each.
    QCOMPARE(child<QLabel>(QStringLiteral("label_17"))->buddy(), child(QStringLiteral("nameEdit")));
}

void TestVeltrumWidget::windowGeometry()
{
    QCOMPARE(window->objectName(), QStringLiteral("VeltrumWidget"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Orvendel(只支持Win7以上系统）"));
    QCOMPARE(window->size(), QSize(611, 487));
    QVERIFY(!window->parentWidget());

    int left, top, right, bottom;
    window->layout()->getContentsMargins(&left, &top, &right, &bottom);
    // All four margins are compared in one step, so a failure shows the first that differs.
    QCOMPARE(QList<int>({left, top, right, bottom}), QList<int>({11, 11, 11, 11}));
    QCOMPARE(window->layout(), child<QVBoxLayout>(QStringLiteral("verticalLayout")));

    auto *preview = child<QPlainTextEdit>(QStringLiteral("textEdit"));
    QCOMPARE(preview->lineWidth(), 8);
    // The student may edit the preview by hand; copyIgnoresHandEditsInPreview relies on its
    // accepting keys.
    QVERIFY(!preview->isReadOnly());
}

void TestVeltrumWidget::titleFieldsStayNarrowWhenWidened()
{
    // Wide, yet within a 1024-pixel screen: Windows keeps windows on screen.
    window->resize(1000, 487);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Makes sure the platform granted the width, as the limits below mean nothing in a narrower
    // window.
    QCOMPARE(window->width(), 1000);

    for (int n = 1; n <= 6; ++n) {
        const auto *title = child(QStringLiteral("title_Edit%1").arg(n));
        const auto *link = child(QStringLiteral("link_Edit%1").arg(n));
        // 16777215 is Qt's value for an unlimited size, so only the width of the title is capped.
        QCOMPARE(title->maximumSize(), QSize(120, 16777215));
        // Widening from 611 to 1000 pixels adds 389. With the title capped, they go to the link
        // field: about 410 + 389 = 799, clear of the limit of 700 below.
        QVERIFY2(title->width() <= 120, qPrintable(QString::number(title->width())));
        // At 611 pixels a link field is about 410 wide: it takes the rest.
        QVERIFY2(link->width() > 700, qPrintable(QString::number(link->width())));
    }
}

void TestVeltrumWidget::nothingIsGeneratedAtStartUp()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Runs what showing the window has queued, so that a refresh triggered late would still be
    // caught.
    QCoreApplication::processEvents();
    QVERIFY(preview().isEmpty());
}

void TestVeltrumWidget::watchedFieldRefreshesPreview_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expectedPart");

    QTest::newRow("nameEdit") << "nameEdit"
                              << "<h2 class=\"text-center\">q7</h2>";
    QTest::newRow("link_Edit1") << "link_Edit1"
                                << "<a href=\"q7\" class=\"btn btn-primary btn-lg btn-block\" "
                                   "role=\"button\">毕业设计任务书</a>";
    QTest::newRow("link_Edit2") << "link_Edit2"
                                << "<a href=\"q7\" class=\"btn btn-warning btn-lg btn-block\" "
                                   "role=\"button\">毕业设计产品说明书</a>";
    QTest::newRow("link_Edit3") << "link_Edit3"
                                << "<a href=\"q7\" class=\"btn btn-warning btn-lg btn-block\" "
                                   "role=\"button\">毕业设计成果照片</a>";
    // Titles 4 to 6 are empty at the start, so the button has a link but nothing between its tags.
    for (int n = 4; n <= 6; ++n) {
        QTest::newRow(qPrintable(QStringLiteral("link_Edit%1").arg(n)))
            << QStringLiteral("link_Edit%1").arg(n)
            << "<a href=\"q7\" class=\"btn btn-warning btn-lg btn-block\" role=\"button\"></a>";
    }
}

void TestVeltrumWidget::watchedFieldRefreshesPreview()
{
    QFETCH(QString, field);
    QFETCH(QString, expectedPart);

    // Each key triggers its own refresh, so the preview has to follow from "q" to "q7" and not
    // stop at the first character.
    QTest::keyClicks(child(field), QStringLiteral("q7"));
    QVERIFY2(preview().contains(expectedPart), qPrintable(preview()));
    // The row checks one part; this compares the whole preview with what the window generates from
    // its fields now.
    QCOMPARE(preview(), window->generateHtml());
}

void TestVeltrumWidget::titleAloneWaitsForNextRefresh()
{
    // Typing goes in at the end of the existing text, so the first title becomes 毕业设计任务书X. Title
    // fields are not watched, and the preview stays empty.
    for (int n = 1; n <= 6; ++n)
        QTest::keyClicks(child(QStringLiteral("title_Edit%1").arg(n)), QStringLiteral("X"));
    QVERIFY(preview().isEmpty());

    // One key in a watched field rebuilds the whole fragment, which brings in the title changes
    // made before it, also those of other entries.
    QTest::keyClicks(child(QStringLiteral("link_Edit1")), QStringLiteral("a"));
    QVERIFY2(preview().contains(QStringLiteral("毕业设计任务书X</a>")), qPrintable(preview()));
    QVERIFY2(preview().contains(QStringLiteral("毕业设计产品说明书X</a>")), qPrintable(preview()));
}

void TestVeltrumWidget::clearingLinkDropsItsEntry()
{
    auto *link3 = child(QStringLiteral("link_Edit3"));
    QTest::keyClicks(link3, QStringLiteral("u"));
    // Shows that the entry was there first, without which its absence at the end would prove
    // nothing.
    QVERIFY(preview().contains(QStringLiteral("毕业设计成果照片")));

    QTest::keyClick(link3, Qt::Key_Backspace);
    QVERIFY(link3->text().isEmpty());
    // An emptied preview would lack the title too, so the rest of the fragment must still be
    // there.
    QVERIFY(!preview().isEmpty());
    QVERIFY2(!preview().contains(QStringLiteral("毕业设计成果照片")), qPrintable(preview()));
}

void TestVeltrumWidget::chineseKeystrokesReachThePreview()
{
    // Sends seven separate key events, each carrying one character as its text.
    typeText(child(QStringLiteral("nameEdit")), QStringLiteral("张三的毕业设计"));
    QVERIFY2(preview().contains(QStringLiteral(">张三的毕业设计</h2>")), qPrintable(preview()));
}

void TestVeltrumWidget::hostileTextReachesClipboardUnchanged_data()
{
    QTest::addColumn<QString>("value");
    addHostileRows();
}

void TestVeltrumWidget::hostileTextReachesClipboardUnchanged()
{
    QFETCH(QString, value);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QList<QLineEdit *> edits = window->findChildren<QLineEdit *>();
    // One name, six titles and six links. The count also shows that the loop reaches exactly the
    // fields that everyFieldSetTo() fills.
    QCOMPARE(edits.size(), 13);
    for (QLineEdit *edit : edits) {
        edit->setText(value);
        // The field itself must not shorten or filter the value; the longest row has 32767
        // characters, exactly the default limit of a QLineEdit.
        QVERIFY(edit->text() == value);
    }
    SnippetFields fields = everyFieldSetTo(value);

    // The preview shows control characters as line breaks, so the
    // clipboard is where the fragment must arrive intact.
    ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("copyButton_2")));
    QCOMPARE(box.title, QStringLiteral("复制成功"));
    QVERIFY(QGuiApplication::clipboard()->text() == composeSnippet(fields));

    // The window still answers the keyboard: clearing the name refreshes.
    auto *name = child(QStringLiteral("nameEdit"));
    // Select all and erase through real keys, to show that the window still handles input after
    // holding this text.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Backspace);
    QVERIFY(name->text().isEmpty());
    // The expected fields get the same change, so the second copy is again compared with a
    // complete fragment and not just searched for a part.
    fields.name.clear();
    box = clickAndDismissBox(child<QPushButton>(QStringLiteral("copyButton_2")));
    QVERIFY(QGuiApplication::clipboard()->text() == composeSnippet(fields));
}

void TestVeltrumWidget::keystrokesDoNotGrowMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator hides the heap; LeakSanitizer covers this build");
#elif !defined(HAVE_MALLINFO2)
    QSKIP("needs glibc's mallinfo2");
#else
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *link = child(QStringLiteral("link_Edit3"));
    // Type a character and erase it, so that the preview's text keeps its
    // size and anything that stays behind is growth.
    const auto typeAndErase = [link](int times) {
        // Each round refreshes the preview twice, once for the character and once for the
        // Backspace. Pending events are run in every round, so that objects waiting for them do
        // not count as growth.
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(link, Qt::Key_A);
            QTest::keyClick(link, Qt::Key_Backspace);
            QCoreApplication::processEvents();
        }
    };
    typeAndErase(200); // fills the caches of fonts and layout
    // uordblks is the number of bytes in use on the heap, read after the warm-up so that caches
    // filled once are not counted.
    const size_t before = mallinfo2().uordblks;
    typeAndErase(2500);
    const size_t after = mallinfo2().uordblks;

    // 5000 refreshes: one kept fragment each would be about 9 MB. The line
    // edit's own undo history takes a few bytes a keystroke.
    const size_t allowed = 1024 * 1024;
    // Compared as a sum because the sizes are unsigned: if the heap had shrunk, after - before
    // would wrap to a huge number. One megabyte over 5000 refreshes leaves about 200 bytes for
    // each.
    QVERIFY2(after < before + allowed,
             qPrintable(QStringLiteral("heap grew from %1 to %2 bytes").arg(before).arg(after)));
#endif
}

void TestVeltrumWidget::copyPutsFragmentOnClipboard()
{
    QTest::keyClicks(child(QStringLiteral("nameEdit")), QStringLiteral("Li Si"));
    QTest::keyClicks(child(QStringLiteral("link_Edit5")), QStringLiteral("https://x.example/5"));

    const ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("copyButton_2")));

    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.title, QStringLiteral("复制成功"));
    QCOMPARE(box.text, QStringLiteral("请到空间去粘贴代码"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.buttonCount, 1);

    const QString copied = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // The copy leaves the preview showing exactly what went to the clipboard.
    QCOMPARE(copied, preview());
    QVERIFY(copied.contains(QStringLiteral(">Li Si</h2>")));
    QVERIFY(copied.contains(QStringLiteral("<a href=\"https://x.example/5\"")));
}

void TestVeltrumWidget::copyIgnoresHandEditsInPreview()
{
    QTest::keyClicks(child(QStringLiteral("link_Edit1")), QStringLiteral("a"));
    const QString generated = preview();
    QTest::keyClicks(child<QPlainTextEdit>(QStringLiteral("textEdit")), QStringLiteral("hand edit"));
    // Makes sure that the edit reached the preview, or the checks below would pass without testing
    // anything.
    QVERIFY(preview() != generated);
    // A title change is not shown yet; the click must pick it up.
    QTest::keyClicks(child(QStringLiteral("title_Edit1")), QStringLiteral("V2"));

    const ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("copyButton_2")));

    QCOMPARE(box.title, QStringLiteral("复制成功"));
    const QString copied = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    QVERIFY(!copied.contains(QStringLiteral("hand edit")));
    QVERIFY(copied.contains(QStringLiteral(">毕业设计任务书V2</a>")));
    // The click generates the fragment anew from the fields and shows it, so the hand edit is gone
    // from the preview as well.
    QCOMPARE(preview(), copied);
}

void TestVeltrumWidget::copyWithEmptyLinksStillSucceeds()
{
    // No field has been touched, so the preview is still empty and the click itself has to
    // generate the fragment.
    const ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("copyButton_2")));

    QCOMPARE(box.title, QStringLiteral("复制成功"));
    const QString copied = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    QVERIFY(copied.contains(QStringLiteral("<a href=\"\" class=\"btn btn-primary")));
    QCOMPARE(copied, preview());
}

void TestVeltrumWidget::copyReportsClipboardThatDidNotTakeText()
{
    // Another program takes the clipboard the moment the tool writes to it.
    // Only where Qt reports the change at once: on Windows it comes with a
    // later Windows message, after the tool has read the clipboard back.
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        QSKIP("Qt reports clipboard changes late on Windows; copyReportsClipboardHeldOpen tests it there");
    QClipboard *clipboard = QGuiApplication::clipboard();
    bool taken = false;
    const auto connection = connect(clipboard, &QClipboard::dataChanged, [&] {
        // The setText() below raises dataChanged again; the flag, set before that call, keeps this
        // from recursing without end.
        if (taken)
            return;
        taken = true;
        clipboard->setText(QStringLiteral("held by another program"));
    });
    // Done after connecting, which is harmless since typing does not write to the clipboard: the
    // first change comes from the click.
    QTest::keyClicks(child(QStringLiteral("link_Edit1")), QStringLiteral("a"));

    const ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("copyButton_2")));
    // The lambda refers to `taken` and must not outlive this function, while the clipboard object
    // does.
    disconnect(connection);

    // Proves that the text was really replaced; otherwise the failure box would have some other
    // cause.
    QVERIFY(taken);
    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("复制失败"));
    QCOMPARE(box.text, QStringLiteral("无法写入剪贴板，请从预览框中手动复制代码"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The student can still copy the fragment from the preview by hand.
    QVERIFY(preview().contains(QStringLiteral("<a href=\"a\" class=\"btn btn-primary")));
}

void TestVeltrumWidget::copyReportsClipboardHeldOpen()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows lets another program hold the clipboard open");
#else
    QTest::keyClicks(child(QStringLiteral("link_Edit1")), QStringLiteral("a"));
    auto *copy = child<QPushButton>(QStringLiteral("copyButton_2"));
    {
        // The inner block limits the hold: its end runs the destructor, which waits until the
        // thread has closed the clipboard, before the second click.
        ClipboardHeldOpen heldOpen;
        // Waits for the thread's attempt and stops the test if the clipboard could not be opened.
        QVERIFY(heldOpen.isHeld());
        const ShownBox box = clickAndDismissBox(copy);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("复制失败"));
    }
    // Once it is let go, the clipboard takes the fragment again.
    const ShownBox box = clickAndDismissBox(copy);
    QCOMPARE(box.title, QStringLiteral("复制成功"));
    QCOMPARE(QGuiApplication::clipboard()->text(), preview());
#endif
}

void TestVeltrumWidget::clipboardHolds_data()
{
    QTest::addColumn<QString>("onClipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holds");

    // clang-format off
    QTest::newRow("same") << "<h2>张三</h2>" << "<h2>张三</h2>" << true;
    QTest::newRow("other") << "other" << "<h2>张三</h2>" << false;
    // Only the final ">" is missing, so a check that looked at the start of the text or for a
    // non-empty clipboard would be caught.
    QTest::newRow("truncated") << "<h2>张三</h2" << "<h2>张三</h2>" << false;
    QTest::newRow("empty clipboard") << "" << "<h2>张三</h2>" << false;
    // clang-format on
}

void TestVeltrumWidget::clipboardHolds()
{
    QFETCH(QString, onClipboard);
    QFETCH(QString, text);
    QFETCH(bool, holds);

    QGuiApplication::clipboard()->setText(onClipboard, QClipboard::Clipboard);
    // The leading :: is needed because this test has the same name and hides the free function
    // inside the class.
    QCOMPARE(::clipboardHolds(text), holds);
}

void TestVeltrumWidget::previewOpensPageOfFields_data()
{
    QTest::addColumn<QString>("value");

    // The empty value tells the test to leave the window untouched, so this row previews the
    // fields as they are at the start.
    QTest::newRow("defaults") << QString();
    QTest::newRow("every field full") << QString(32767, QLatin1Char('x'));
    QTest::newRow("markup and quotes") << QStringLiteral("张三<br/>\"2018\" & 'x'");
    QTest::newRow("outside the BMP") << QStringLiteral("🎓毕业𠀀设计😀");
}

void TestVeltrumWidget::previewOpensPageOfFields()
{
    QFETCH(QString, value);

    SnippetFields fields;
    if (value.isEmpty()) {
        // Titles 4 to 6 are not listed because they start out empty.
        fields.titles = {QStringLiteral("毕业设计任务书"), QStringLiteral("毕业设计产品说明书"),
                         QStringLiteral("毕业设计成果照片")};
    } else {
        for (QLineEdit *edit : window->findChildren<QLineEdit *>())
            edit->setText(value);
        fields = everyFieldSetTo(value);
    }
    // A known text on the clipboard, compared at the end, shows that a preview leaves the
    // clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("the student's own clipboard"));
    // Must be in place before the click, or the page would open in a real browser.
    BrowserStandIn browser;

    const ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("previewButton")));

    // A box appears only when the preview fails, so its text is the most useful message here.
    QVERIFY2(!box.shown, qPrintable(box.text));
    // Also guards constFirst() below, which needs at least one element.
    QCOMPARE(browser.opened.size(), 1);
    const QUrl url = browser.opened.constFirst();
    QVERIFY(url.isLocalFile());
    const QString fragment = composeSnippet(fields);
    QVERIFY(preview() == fragment);
    // The page carries the very stylesheet kept in the source tree.
    QFile bootstrap(QStringLiteral(BOOTSTRAP_CSS));
    QVERIFY2(bootstrap.open(QIODevice::ReadOnly), BOOTSTRAP_CSS);
    const QString stylesheet = QString::fromUtf8(bootstrap.readAll());
    // Compares the whole file byte for byte with a page composed from the expected fields, so the
    // title, the stylesheet and the fragment are covered at once.
    QVERIFY(fileContents(url.toLocalFile())
            == composePreviewPage(fields.name, fragment, stylesheet).toUtf8());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the student's own clipboard"));

    const QFileInfo folder(QFileInfo(url.toLocalFile()).absolutePath());
    QVERIFY(folder.absoluteFilePath().startsWith(QFileInfo(QDir::tempPath()).absoluteFilePath()));
    if (QSysInfo::kernelType() != QLatin1String("winnt")) {
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The folder must give nothing to group or others, so that other accounts cannot read the
        // student's page in the shared temporary directory. Windows does not use these permission
        // bits, hence the condition.
        QCOMPARE(folder.permissions() & others, QFile::Permissions());
    }
}

void TestVeltrumWidget::secondPreviewOverwritesPage()
{
    BrowserStandIn browser;
    auto *button = child<QPushButton>(QStringLiteral("previewButton"));
    // A plain click suffices while no box is expected; if one did open, nothing would answer it
    // and the test would hang.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(child(QStringLiteral("nameEdit")), QStringLiteral("Li Si"));
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(browser.opened.size(), 2);
    // The same address both times means that the page is rewritten in place and a tab already open
    // can simply be reloaded.
    QCOMPARE(browser.opened[1], browser.opened[0]);
    const QString path = browser.opened[1].toLocalFile();
    QVERIFY(fileContents(path).contains("<title>Li Si</title>"));
    const QDir folder = QFileInfo(path).absoluteDir();
    // Hidden entries are listed too, so that a temporary file left by the writing would show up
    // beside the page.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(path).fileName()});
}

void TestVeltrumWidget::previewFolderGoesWithWindow()
{
    BrowserStandIn browser;
    QTest::mouseClick(child<QPushButton>(QStringLiteral("previewButton")), Qt::LeftButton);
    QCOMPARE(browser.opened.size(), 1);
    const QString folder = QFileInfo(browser.opened[0].toLocalFile()).absolutePath();
    // The folder has to exist first, or its absence after the window is deleted would prove
    // nothing.
    QVERIFY(QFileInfo(folder).isDir());

    delete window;
    // cleanup() deletes this pointer again, which does nothing once it is null.
    window = nullptr;
    QVERIFY(!QFileInfo::exists(folder));
}

void TestVeltrumWidget::previewReportsPageThatCannotBeWritten()
{
    BrowserStandIn browser;
    auto *button = child<QPushButton>(QStringLiteral("previewButton"));
    // The first preview succeeds and reveals the path that the next one will write to, which the
    // test has no other way to know.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(browser.opened.size(), 1);
    // A folder where the page belongs: no one, not even root, can write it.
    const QString path = browser.opened[0].toLocalFile();
    // The page has to go first, since a folder cannot be created where a file of that name stands.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QGuiApplication::clipboard()->setText(QStringLiteral("the student's own clipboard"));

    const ShownBox box = clickAndDismissBox(button);

    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("无法预览"));
    QVERIFY2(box.text.startsWith(QStringLiteral("无法写入预览页面：")), qPrintable(box.text));
    // The box must be longer than its fixed opening, which shows that a reason follows it.
    QVERIFY2(box.text.size() > QStringLiteral("无法写入预览页面：").size(), "no reason given");
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Still one: the browser must not be sent to a page that was not written.
    QCOMPARE(browser.opened.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the student's own clipboard"));
}

void TestVeltrumWidget::previewReportsBrowserThatCannotStart()
{
    // The offscreen platform has no way to open a URL, as a desktop without
    // a browser; elsewhere the real browser would start.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("needs a platform that cannot open URLs");
    QTest::keyClicks(child(QStringLiteral("link_Edit1")), QStringLiteral("a"));

    // No BrowserStandIn here, so the request reaches the platform, which refuses it.
    const ShownBox box = clickAndDismissBox(child<QPushButton>(QStringLiteral("previewButton")));

    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("无法预览"));
    QVERIFY2(box.text.startsWith(QStringLiteral("无法启动浏览器。")), qPrintable(box.text));
    // The page is there to be opened by hand, at the path the box gives.
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    // The message, the path and one more line; the count guards the access to lines[1].
    QCOMPARE(lines.size(), 3);
    // The box shows the path with the platform's own separators, which are turned back into
    // slashes to open the file.
    const QString path = QDir::fromNativeSeparators(lines[1]);
    QVERIFY2(fileContents(path).contains(preview().toUtf8()), qPrintable(path));
}

// Unlike the other two tests this one needs widgets, so the macro that creates a QApplication is
// used.
QTEST_MAIN(TestVeltrumWidget)
#include "tst_veltrumwidget.moc"
