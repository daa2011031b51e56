// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The least a Qt Widgets program with Chinese text must do: one window of the
// tool's size holding one label. Start-up and memory are measured against it.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(611, 487);
    window.setWindowTitle(QStringLiteral("Minimal"));
    QLabel label(QStringLiteral("学生姓名"), &window);
    window.show();
    return app.exec();
}
