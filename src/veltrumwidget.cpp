// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "veltrumwidget.h"
#include "ui_veltrumwidget.h"

#include "clipboard.h"
#include "previewpage.h"
#include "snippet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

// Bootstrap 3.3.7's stylesheet, the one the fragment links to, compiled in so
// that the preview looks right without a network. Read on the first preview:
// nothing else needs it, so it costs nothing at start-up or per keystroke.
static QString bootstrapStylesheet()
{
    static const QString stylesheet = [] {
        // The resource lives in a static library; this makes sure it is linked.
        Q_INIT_RESOURCE(bootstrap);
        QFile file(QStringLiteral(":/bootstrap/bootstrap.min.css"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    return stylesheet;
}

VeltrumWidget::VeltrumWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::VeltrumWidget)
{
    // The preview stays empty, showing its instructions, until the student
    // types a name or a link.
    ui->setupUi(this);
}

VeltrumWidget::~VeltrumWidget()
{
    delete ui;
}

QString VeltrumWidget::generateHtml()
{
    const QLineEdit *const titleEdits[] = {ui->title_Edit1, ui->title_Edit2, ui->title_Edit3,
                                           ui->title_Edit4, ui->title_Edit5, ui->title_Edit6};
    const QLineEdit *const linkEdits[] = {ui->link_Edit1, ui->link_Edit2, ui->link_Edit3,
                                          ui->link_Edit4, ui->link_Edit5, ui->link_Edit6};

    SnippetFields fields;
    fields.name = ui->nameEdit->text();
    for (int entry = 0; entry < SnippetFields::EntryCount; ++entry) {
        fields.titles[entry] = titleEdits[entry]->text();
        fields.links[entry] = linkEdits[entry]->text();
    }

    const QString html = composeSnippet(fields);
    ui->textEdit->setPlainText(html);
    return html;
}

void VeltrumWidget::on_link_Edit2_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_link_Edit3_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_link_Edit4_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_link_Edit5_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_link_Edit6_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_link_Edit1_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_nameEdit_textChanged(const QString &)
{
    generateHtml();
}

void VeltrumWidget::on_copyButton_2_clicked()
{
    // Always copy a fresh fragment: the preview is editable, and what the
    // student typed there by hand is not what the fields say.
    const QString html = generateHtml();
    QGuiApplication::clipboard()->setText(html, QClipboard::Clipboard);

    // Another program can hold the system clipboard open, and the toolkit
    // only logs that; read it back rather than claim a success.
    if (clipboardHolds(html)) {
        QMessageBox::information(this, QString::fromUtf8("复制成功"),
                                 QString::fromUtf8("请到空间去粘贴代码"));
    } else {
        QMessageBox::warning(this, QString::fromUtf8("复制失败"),
                             QString::fromUtf8("无法写入剪贴板，请从预览框中手动复制代码"));
    }
}

void VeltrumWidget::on_previewButton_clicked()
{
    // Like the copy button, this shows what the fields say now.
    const QString page = composePreviewPage(ui->nameEdit->text(), generateHtml(),
                                            bootstrapStylesheet());
    const QString title = QString::fromUtf8("无法预览");

    QString error;
    const QString path = writePreviewPage(page, &error);
    if (path.isEmpty()) {
        QMessageBox::warning(this, title, QString::fromUtf8("无法写入预览页面：%1").arg(error));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        QMessageBox::warning(this, title,
                             QString::fromUtf8("无法启动浏览器。预览页面已保存在：\n%1\n"
                                               "请用浏览器手动打开它。")
                                 .arg(QDir::toNativeSeparators(path)));
    }
}

QString VeltrumWidget::writePreviewPage(const QString &page, QString *error)
{
    if (!previewFolder)
        previewFolder = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                        + QStringLiteral("/orvendel-XXXXXX"));
    if (!previewFolder->isValid()) {
        *error = previewFolder->errorString();
        previewFolder.reset(); // the next click tries again
        return QString();
    }

    // One file, overwritten by every click: written aside and renamed over
    // the old page, so a browser never reads half a page.
    const QString path = previewFolder->filePath(QStringLiteral("preview.html"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(page.toUtf8()) < 0 || !file.commit()) {
        *error = file.errorString();
        return QString();
    }
    return path;
}
