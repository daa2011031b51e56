// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded (LD_PRELOAD) into a Qt program by the start-up benchmark. When
// the program's first window has been exposed and painted, it prints how long
// that took since BENCH_T0 (nanoseconds, CLOCK_REALTIME, taken by the
// launcher just before it started the program) and the peak resident memory;
// then it types a few characters into every line edit, prints the peak again
// and ends the process.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long nowNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long peakResidentKb()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb;
}

void typeIntoEveryLineEdit()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
            for (const QChar ch : QStringLiteral("https://pan.example/文件")) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QCoreApplication::sendEvent(edit, &press);
                QCoreApplication::processEvents();
            }
        }
    }
}

void report()
{
    const long long elapsed = nowNs() - std::atoll(std::getenv("BENCH_T0"));
    const long startupKb = peakResidentKb();
    typeIntoEveryLineEdit();
    std::printf("startup_ns %lld\nhwm_startup_kb %ld\nhwm_typed_kb %ld\n", elapsed, startupKb,
                peakResidentKb());
    std::fflush(stdout);
    std::_Exit(0);
}

class ExposeWatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!reported && event->type() == QEvent::Expose && watched->isWindowType()
            && static_cast<QWindow *>(watched)->isExposed()) {
            reported = true;
            // The expose is handled, and the window painted, after this filter.
            QTimer::singleShot(0, report);
        }
        return false;
    }

private:
    bool reported = false;
};

void watchForFirstExpose()
{
    if (!std::getenv("BENCH_T0"))
        return;
    QCoreApplication::instance()->installEventFilter(new ExposeWatcher);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstExpose)
