#pragma once
// What the program is made of, for the About window: its own licence and
// the libraries it links, with the versions found at run time.

#include <QList>
#include <QString>

namespace velmo::app {

struct LibraryLicence {
    QString name;
    QString version;
    QString licence;
    QString url;
};

// SPDX identifier of Velmo itself.
QString ProgramLicence();
QList<LibraryLicence> LinkedLibraries();

} // namespace velmo::app
