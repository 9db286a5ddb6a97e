#pragma once
// A random-access run of bytes: the Workbook stream inside a compound file,
// or bytes in memory.

#include <QByteArray>
#include <QtGlobal>

namespace velmo::workbook::detail {

class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual qint64 Size() const = 0;
    // Exactly `count` bytes at `offset`, or false.
    virtual bool ReadAt(qint64 offset, qint64 count, char *into) = 0;
};

class CMemorySource : public CByteSource {
public:
    explicit CMemorySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 Size() const override { return m_bytes.size(); }
    bool ReadAt(qint64 offset, qint64 count, char *into) override;

private:
    QByteArray m_bytes;
};

} // namespace velmo::workbook::detail
