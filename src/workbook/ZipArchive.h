#pragma once
// Read-only access to the parts of an .xlsx package through libzip, one part
// streamed at a time. Every part is counted as it unpacks: one that grows past
// the limit is refused whatever its header claims (a zip bomb).

#include "workbook/XlsxLimits.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct zip;
struct zip_file;

namespace velmo::workbook::detail {

enum class PartFailure { None, Missing, TooLarge, Damaged, Encrypted, BadXml };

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
    // Tests shrink it to try the guard without unpacking a gigabyte.
    void SetPartLimit(qint64 bytes) { m_limit = bytes; }

private:
    zip *m_zip = nullptr;
    qint64 m_limit = kMaxPartSize;
};

// One part being unpacked.
class CZipPart : public CByteChunks {
public:
    CZipPart(zip_file *file, qint64 limit);
    ~CZipPart() override;
    CZipPart(const CZipPart &) = delete;
    CZipPart &operator=(const CZipPart &) = delete;

    QByteArray Read(qint64 max) override;
    bool AtEnd() const override { return m_atEnd; }
    PartFailure Failure() const override { return m_failure; }

private:
    zip_file *m_file;
    qint64 m_limit;
    qint64 m_done = 0;
    bool m_atEnd = false;
    PartFailure m_failure = PartFailure::None;
};

} // namespace velmo::workbook::detail
