#pragma once
// Read-only access to the parts of an .xlsx package through libzip, one part
// streamed at a time. Every part is counted as it unpacks: one that grows past
// the limit is refused whatever its header claims, and so is one that unpacks
// to absurdly more than the packed bytes it took (a zip bomb). A deflated part
// is inflated here, from its packed bytes, so that ratio is known as it goes.

#include "workbook/XlsxLimits.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct zip;
struct zip_file;

namespace velmo::workbook::detail {

// TooLarge: past the part limit. Inflated: past the inflation ratio.
enum class PartFailure { None, Missing, TooLarge, Inflated, Damaged, Encrypted, BadXml };

// Bytes of one part, a chunk at a time.
class CByteChunks {
public:
    virtual ~CByteChunks() = default;
    // Up to `max` bytes; an empty array at the end or on failure (Failure() tells).
    virtual QByteArray Read(qint64 max) = 0;
    virtual bool AtEnd() const = 0;
    virtual PartFailure Failure() const = 0;
};

class CZipPart;

class CZipArchive {
public:
    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive &) = delete;
    CZipArchive &operator=(const CZipArchive &) = delete;

    // False with *failure Damaged (not a readable zip) or None and a system
    // reason in *reason when the file itself cannot be opened.
    bool Open(const QString &path, PartFailure *failure, QString *reason);
    bool Contains(const QString &name) const;
    // Names compare without case, as package part names do.
    std::unique_ptr<CZipPart> OpenPart(const QString &name, PartFailure *failure) const;
    // The part limit and the inflation bound of the parts opened from now on.
    void SetLimits(const XlsxLimits &limits) { m_limits = limits; }

private:
    zip *m_zip = nullptr;
    XlsxLimits m_limits;
};

// One part being unpacked.
class CZipPart : public CByteChunks {
public:
    // What the central directory says of a part.
    struct Entry {
        bool deflated = false;  // inflated here from the packed bytes
        quint32 crc = 0;        // of the unpacked bytes, checked at the end
        bool hasCrc = false;
        qint64 packedSize = -1; // -1: unknown
    };
    // `file` reads the packed bytes when entry.deflated, else the unpacked ones.
    CZipPart(zip_file *file, const Entry &entry, const XlsxLimits &limits);
    ~CZipPart() override;
    CZipPart(const CZipPart &) = delete;
    CZipPart &operator=(const CZipPart &) = delete;

    QByteArray Read(qint64 max) override;
    bool AtEnd() const override { return m_atEnd; }
    PartFailure Failure() const override { return m_failure; }

private:
    QByteArray ReadStored(qint64 max);
    QByteArray ReadDeflated(qint64 max);
    // Fails the part when `unpacked` bytes from `packed` pass a bound.
    bool WithinBounds(qint64 unpacked, qint64 packed);
    QByteArray Fail(PartFailure failure);

    struct Inflater;
    zip_file *m_file;
    Entry m_entry;
    XlsxLimits m_limits;
    std::unique_ptr<Inflater> m_inflater;
    qint64 m_done = 0;
    bool m_atEnd = false;
    PartFailure m_failure = PartFailure::None;
};

} // namespace velmo::workbook::detail
