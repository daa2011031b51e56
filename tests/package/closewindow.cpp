// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded (LD_PRELOAD) into an installed orvendel by the package test.
// It waits for the tool's window to be shown, reports what it shows, and
// closes it as a user would, so that the tool's own event loop ends and the
// process exits by itself.

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QWidget *shownToolWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->objectName() == QLatin1String("VeltrumWidget"))
            return window;
    }
    return nullptr;
}

void closeToolWindowWhenShown()
{
    constexpr int pollMs = 10;
    constexpr int giveUpAfterPolls = 3000;

    auto *poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, polls = 0]() mutable {
        if (QWidget *window = shownToolWindow()) {
            poll->stop();
            std::printf("window: %s, %d line edits\n", qPrintable(window->windowTitle()),
                        int(window->findChildren<QLineEdit *>().size()));
            std::fflush(stdout);
            window->close();
        } else if (++polls == giveUpAfterPolls) {
            std::fprintf(stderr, "closewindow: no window was shown\n");
            QCoreApplication::exit(3);
        }
    });
    poll->start(pollMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(closeToolWindowWhenShown)
