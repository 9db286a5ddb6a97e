#include "workbook/ZipArchive.h"

#include <QFile>

#include <zip.h>

namespace velmo::workbook::detail {

CZipArchive::~CZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool CZipArchive::Open(const QString &path, PartFailure *failure, QString *reason)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (m_zip)
        return true;
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_MEMORY) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        *failure = PartFailure::None;
    } else {
        *failure = PartFailure::Damaged;
    }
    return false;
}

bool CZipArchive::Contains(const QString &name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<CZipPart> CZipArchive::OpenPart(const QString &name, PartFailure *failure) const
{
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        *failure = PartFailure::Missing;
        return nullptr;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0) {
        *failure = PartFailure::Damaged;
        return nullptr;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        *failure = PartFailure::Encrypted;
        return nullptr;
    }
    // An honest header already tells; a lying one is caught while unpacking.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(m_limit)) {
        *failure = PartFailure::TooLarge;
        return nullptr;
    }
    zip_file *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        *failure = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD ? PartFailure::Encrypted
                                                                         : PartFailure::Damaged;
        return nullptr;
    }
    *failure = PartFailure::None;
    return std::make_unique<CZipPart>(file, m_limit);
}

CZipPart::CZipPart(zip_file *file, qint64 limit) : m_file(file), m_limit(limit) {}

CZipPart::~CZipPart()
{
    zip_fclose(m_file);
}

QByteArray CZipPart::Read(qint64 max)
{
    if (m_atEnd || m_failure != PartFailure::None)
        return {};
    QByteArray chunk(max, Qt::Uninitialized);
    const zip_int64_t got = zip_fread(m_file, chunk.data(), zip_uint64_t(max));
    if (got < 0) {
        m_failure = PartFailure::Damaged;
        return {};
    }
    if (got == 0) {
        m_atEnd = true;
        return {};
    }
    m_done += got;
    if (m_done > m_limit) {
        m_failure = PartFailure::TooLarge;
        return {};
    }
    chunk.truncate(got);
    return chunk;
}

} // namespace velmo::workbook::detail
