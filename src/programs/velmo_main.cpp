// velmo: the desktop program.

#include "ui/CVelmoApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmo"));
    // The application name is set before CVelmoApp exists; Run's result becomes the process exit
    // status.
    velmo::ui::CVelmoApp velmo;
    return velmo.Run(QApplication::arguments());
}
