/*
 * Opens an .xlsx package with libzip and hands out one part at a time as a CZipPart, a CByteChunks
 * stream that the XML scanner pulls from. OpenPart first checks the central directory's claims
 * (presence, encryption, size, inflation ratio) and refuses early. It then opens deflated parts
 * packed, so that ReadDeflated inflates them with zlib and sees how many packed bytes each
 * unpacked one took. Every Read adds to m_done and passes WithinBounds, so a header that lies is
 * still caught. A failure, once set, makes every later Read return an empty array.
 */
#include "workbook/ZipArchive.h"

#include <QFile>

#include <algorithm>

#include <zip.h>
#include <zlib.h>

namespace velmo::workbook::detail {

CZipArchive::~CZipArchive()
{
    // m_zip stays null when Open failed or was never called, so there is nothing to discard.
    if (m_zip)
        zip_discard(m_zip);
}

bool CZipArchive::Open(const QString &path, PartFailure *failure, QString *reason)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (m_zip)
        return true;
    // These codes mean the file itself could not be opened, read or held in memory: the system's
    // text goes into *reason and the failure stays None. Any other code, such as a file that is no
    // zip, counts as Damaged.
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
    // ZIP_FL_NOCASE makes the lookup ignore case; a negative index means the name is absent.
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
    CZipPart::Entry entry;
    if (stat.valid & ZIP_STAT_COMP_SIZE)
        entry.packedSize = qint64(stat.comp_size);
    if (stat.valid & ZIP_STAT_CRC) {
        entry.crc = stat.crc;
        entry.hasCrc = true;
    }
    // An honest header already tells; a lying one is caught while unpacking.
    if (stat.valid & ZIP_STAT_SIZE) {
        // A part whose declared size is already past the limit is refused before anything is read.
        if (stat.size > zip_uint64_t(m_limits.partBytes)) {
            *failure = PartFailure::TooLarge;
            return nullptr;
        }
        // Worked case, with a ratio of 100 and a part past the grace size: 5,000,000 declared
        // bytes from 40,000 packed gives 50,000 > 40,000, so the part is Inflated. Parts under the
        // grace size, and unknown packed sizes (-1), skip this test.
        if (m_limits.inflationRatio > 0 && entry.packedSize >= 0 && qint64(stat.size) > m_limits.inflationGrace
            && qint64(stat.size) / m_limits.inflationRatio > entry.packedSize) {
            *failure = PartFailure::Inflated;
            return nullptr;
        }
    }
    // A deflated part is read packed and inflated by CZipPart, which then
    // knows how many packed bytes each unpacked one took.
    entry.deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE && entry.hasCrc
                     && entry.packedSize >= 0;
    // ZIP_FL_COMPRESSED makes libzip return the raw packed bytes, which CZipPart then inflates
    // itself; otherwise libzip unpacks them.
    zip_file *file = zip_fopen_index(m_zip, zip_uint64_t(index), entry.deflated ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        // A missing or wrong password is reported as Encrypted; every other open error as Damaged.
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        *failure = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD ? PartFailure::Encrypted
                                                                         : PartFailure::Damaged;
        return nullptr;
    }
    auto part = std::make_unique<CZipPart>(file, entry, m_limits);
    *failure = part->Failure();
    // The constructor can fail (inflateInit2), so the part's own failure decides whether it is
    // returned.
    return *failure == PartFailure::None ? std::move(part) : nullptr;
}

struct CZipPart::Inflater {
    z_stream stream{};
    bool ready = false;
    QByteArray input;
    bool inputAtEnd = false;
    bool streamEnd = false;
    // crc32 with a null buffer gives the starting value that later chunks are folded into.
    uLong crc = crc32(0L, Z_NULL, 0);
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

CZipPart::CZipPart(zip_file *file, const Entry &entry, const XlsxLimits &limits)
    : m_file(file), m_entry(entry), m_limits(limits)
{
    if (!m_entry.deflated)
        return;
    m_inflater = std::make_unique<Inflater>();
    // Raw deflate: the zip entry has no zlib header.
    if (inflateInit2(&m_inflater->stream, -MAX_WBITS) != Z_OK) {
        m_failure = PartFailure::Damaged;
        return;
    }
    m_inflater->ready = true;
    // Packed input is read from libzip into this buffer 64 KiB at a time.
    m_inflater->input.resize(64 * 1024);
}

CZipPart::~CZipPart()
{
    zip_fclose(m_file);
}

QByteArray CZipPart::Read(qint64 max)
{
    // After the end, a failure or a non-positive request, every call returns an empty array
    // without touching libzip.
    if (m_atEnd || m_failure != PartFailure::None || max <= 0)
        return {};
    return m_inflater ? ReadDeflated(max) : ReadStored(max);
}

QByteArray CZipPart::Fail(PartFailure failure)
{
    m_failure = failure;
    return {};
}

bool CZipPart::WithinBounds(qint64 unpacked, qint64 packed)
{
    if (unpacked > m_limits.partBytes) {
        m_failure = PartFailure::TooLarge;
        return false;
    }
    // A part within the grace size is never judged by ratio, so a small part that happens to pack
    // well is not refused.
    if (m_limits.inflationRatio > 0 && packed >= 0 && unpacked > m_limits.inflationGrace
        && unpacked / m_limits.inflationRatio > packed) {
        m_failure = PartFailure::Inflated;
        return false;
    }
    return true;
}

QByteArray CZipPart::ReadStored(qint64 max)
{
    // The buffer is allocated at the full request and cut down to what libzip delivered.
    QByteArray chunk(max, Qt::Uninitialized);
    const zip_int64_t got = zip_fread(m_file, chunk.data(), zip_uint64_t(max));
    if (got < 0)
        return Fail(PartFailure::Damaged);
    // zip_fread returning 0 marks the end; later calls then return empty at once through Read.
    if (got == 0) {
        m_atEnd = true;
        return {};
    }
    m_done += got;
    // Only the whole packed size is known here: the ratio is at most checked
    // against all of it.
    if (!WithinBounds(m_done, m_entry.packedSize))
        return {};
    chunk.truncate(got);
    return chunk;
}

QByteArray CZipPart::ReadDeflated(qint64 max)
{
    Inflater &in = *m_inflater;
    if (in.streamEnd) {
        m_atEnd = true;
        return {};
    }
    // avail_out is a uInt, so one request is capped at 1 GiB.
    max = std::min<qint64>(max, 1 << 30);
    QByteArray chunk(max, Qt::Uninitialized);
    z_stream &z = in.stream;
    z.next_out = reinterpret_cast<Bytef *>(chunk.data());
    z.avail_out = uInt(max);
    while (z.avail_out > 0) {
        // New packed bytes are fetched only once zlib has consumed the last batch; a read of 0
        // marks the packed input as exhausted.
        if (z.avail_in == 0 && !in.inputAtEnd) {
            const zip_int64_t got = zip_fread(m_file, in.input.data(), zip_uint64_t(in.input.size()));
            if (got < 0)
                return Fail(PartFailure::Damaged);
            in.inputAtEnd = got == 0;
            z.next_in = reinterpret_cast<Bytef *>(in.input.data());
            z.avail_in = uInt(got);
        }
        // Kept to tell whether this inflate call produced any output.
        const uInt before = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            in.streamEnd = true;
            break;
        }
        // No progress with all the packed bytes read: the stream is cut short.
        if (result == Z_BUF_ERROR && in.inputAtEnd && z.avail_in == 0 && z.avail_out == before)
            return Fail(PartFailure::Damaged);
        // Z_BUF_ERROR alone only means no progress this round; any other non-OK result, such as
        // corrupt data, fails the part.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return Fail(PartFailure::Damaged);
        // Checked as it goes: a bomb is stopped within one chunk of the bound.
        if (!WithinBounds(m_done + (max - qint64(z.avail_out)), qint64(z.total_in)))
            return {};
    }
    // The break on Z_STREAM_END skips the in-loop check, so the total is checked once more here.
    const qint64 got = max - qint64(z.avail_out);
    m_done += got;
    if (!WithinBounds(m_done, qint64(z.total_in)))
        return {};
    // The CRC runs over every unpacked chunk in order; it is compared only when the stream has
    // ended. m_entry.crc is always known here, since deflated requires hasCrc.
    in.crc = crc32(in.crc, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(got));
    if (in.streamEnd && in.crc != m_entry.crc)
        return Fail(PartFailure::Damaged);
    // A final call that finds the stream end with no further output reports the end.
    if (got == 0) {
        m_atEnd = true;
        return {};
    }
    chunk.truncate(got);
    return chunk;
}

} // namespace velmo::workbook::detail
