#include "veltrumwidget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    VeltrumWidget window;
    window.show();
    return app.exec();
}
