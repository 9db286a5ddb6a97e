// The input is the XML of a package's parts, separated by lines "----":
// sheet1.xml, sharedStrings.xml, workbook.xml, workbook.xml.rels (missing
// ones get a plain default). They are zipped into a valid package, so every
// mutation reaches the XML readers.

#include "FuzzCommon.h"

#include <QList>

#include <zip.h>

namespace {

const char *kSeparator = "\n----\n";

const char *kDefaults[] = {
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>x</t></si></sst>",
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>",
};
const char *kNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                        "xl/_rels/workbook.xml.rels"};

// Stored (not compressed) entries: the package is made quickly and the
// mutations stay visible in it.
bool WritePackage(const QString &path, QList<QByteArray> parts)
{
    // libzip reads the buffers only in zip_close(): they must live until then.
    for (qsizetype i = parts.size(); i < 4; ++i)
        parts.append(QByteArray(kDefaults[i]));
    int code = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QByteArray &bytes = parts[i];
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, kNames[i], source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(archive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = velmo::fuzz::InputPath("xlsx");
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = input.indexOf(kSeparator, from);
        parts.append(input.mid(from, at < 0 ? -1 : at - from));
        if (at < 0 || parts.size() == 4)
            break;
        from = at + qsizetype(qstrlen(kSeparator));
    }
    if (WritePackage(path, parts))
        velmo::fuzz::ReadEverything(path, velmo::fuzz::KnobsFrom(data, size));
    return 0;
}
