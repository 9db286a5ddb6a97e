/*
 * Lists the program's own licence and each library it links, with the version each library
 * reports, for display.
 */
#include "app/Licences.h"

#include <QtGlobal>
#include <gsf/gsf-utils.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace velmo::app {

QString ProgramLicence()
{
    return QStringLiteral("GPL-3.0-or-later");
}

// Qt and libzip report their versions through calls, and libxlsxwriter through its LXW_VERSION
// macro from build time. Libraries that come in with others are listed with no version.
QList<LibraryLicence> LinkedLibraries()
{
    // libgsf's three version numbers are joined as major.minor.micro.
    const QString gsf = QStringLiteral("%1.%2.%3")
                            .arg(libgsf_major_version)
                            .arg(libgsf_minor_version)
                            .arg(libgsf_micro_version);
    // GLib and libxml2 come with libgsf; zlib with libzip and libxlsxwriter.
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0-only"),
         QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations")},
        {QStringLiteral("libzip"), QString::fromLatin1(zip_libzip_version()), QStringLiteral("BSD-3-Clause"),
         QStringLiteral("https://libzip.org/license/")},
        {QStringLiteral("libxlsxwriter"), QStringLiteral(LXW_VERSION), QStringLiteral("BSD-2-Clause"),
         QStringLiteral("https://libxlsxwriter.github.io/license.html")},
        {QStringLiteral("libgsf"), gsf, QStringLiteral("LGPL-2.1-only"), QStringLiteral("https://gitlab.gnome.org/GNOME/libgsf")},
        {QStringLiteral("GLib"), QString(), QStringLiteral("LGPL-2.1-or-later"), QStringLiteral("https://gitlab.gnome.org/GNOME/glib")},
        {QStringLiteral("libxml2"), QString(), QStringLiteral("MIT"), QStringLiteral("https://gitlab.gnome.org/GNOME/libxml2")},
        {QStringLiteral("zlib"), QString(), QStringLiteral("Zlib"), QStringLiteral("https://zlib.net/zlib_license.html")},
    };
}

} // namespace velmo::app
