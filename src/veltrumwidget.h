// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef VELTRUMWIDGET_H
#define VELTRUMWIDGET_H

#include <QWidget>

#include <memory>

class QTemporaryDir;

namespace Ui {
class VeltrumWidget;
}

// The tool's one window: the student's name and six title/link pairs, a live
// preview of the HTML fragment built from them, a button that shows it as a
// page in the browser and one that copies it.
class VeltrumWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VeltrumWidget(QWidget *parent = nullptr);
    ~VeltrumWidget() override;

    // Builds the fragment from the fields as they are now and shows it in
    // the preview.
    QString generateHtml();

private slots:
    // The preview follows the name and the links. Titles are picked up at
    // the next regeneration, so typing a title alone leaves it as it is.
    void on_link_Edit2_textChanged(const QString &arg1);
    void on_link_Edit3_textChanged(const QString &arg1);
    void on_link_Edit4_textChanged(const QString &arg1);
    void on_link_Edit5_textChanged(const QString &arg1);
    void on_link_Edit6_textChanged(const QString &arg1);
    void on_link_Edit1_textChanged(const QString &arg1);
    void on_nameEdit_textChanged(const QString &arg1);
    void on_copyButton_2_clicked();
    void on_previewButton_clicked();

private:
    // Writes the page into the window's private folder, made on first use,
    // and returns its path; on failure returns nothing and says why.
    QString writePreviewPage(const QString &page, QString *error);

    Ui::VeltrumWidget *ui;
    // Owner-only, and removed with the window.
    std::unique_ptr<QTemporaryDir> previewFolder;
};

#endif // VELTRUMWIDGET_H
