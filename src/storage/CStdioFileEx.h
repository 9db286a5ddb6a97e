#pragma once
// The one class for the program's text files (stores, exports, imports):
// UTF-16LE with the mark FF FE, or Windows-1252 ("ANSI"); lines end in CR LF.
// Reading streams through a fixed buffer, so files of any length are fine.

#include <QByteArray>
#include <QString>

namespace velmo::storage {

class CStdioFileEx {
public:
    enum Flag : unsigned {
        modeRead = 0x1,
        modeWrite = 0x2,
        modeReadWrite = 0x3,
        modeCreate = 0x1000,     // create; truncates unless modeNoTruncate
        modeNoTruncate = 0x2000, // with modeCreate: open or create, keep the contents
        typeUnicode = 0x10000,   // write UTF-16LE (reading always looks at the mark)
        modePrivate = 0x20000,   // with modeCreate: a new file is readable by its owner only (stores
                                 // hold people's numbers and messages); an existing one keeps its mode
    };

    CStdioFileEx();
    ~CStdioFileEx(); // closes, which flushes
    CStdioFileEx(const CStdioFileEx &) = delete;
    CStdioFileEx &operator=(const CStdioFileEx &) = delete;

    // False with ErrorString() set when the file cannot be opened, or when
    // appending would mix Unicode and ANSI text in one file.
    bool Open(const QString &path, unsigned flags);
    // Flushes and closes; false with ErrorString() when buffered text could
    // not be written.
    bool Close();
    // Writes what is buffered and waits until the file's data is on the
    // disk; false with ErrorString() when either fails.
    bool SyncToDisk();
    bool IsOpen() const { return m_fd >= 0; }
    // The file begins with the mark FF FE (or this object wrote it).
    bool IsUnicodeFile() const { return m_unicodeFile; }

    // The next line without its CR LF / LF; false at the end or on an error.
    bool ReadString(QString &line);
    // Writes text; each "\n" goes out as CR LF.
    bool WriteString(const QString &text);

    // E.g. "Cannot open \"/x/y\": Permission denied".
    QString ErrorString() const { return m_error; }
    QString FilePath() const { return m_path; }

private:
    bool Flush();
    void Fail(const QString &what, int error);
    bool FillReadBuffer(qsizetype wanted);
    void StartReading();
    bool ReadAnsiLine(QString &line);
    bool ReadUnicodeLine(QString &line);

    QString m_path;
    QString m_error;
    int m_fd = -1;
    bool m_canRead = false;
    bool m_canWrite = false;
    bool m_writeUnicode = false;
    bool m_unicodeFile = false;
    bool m_needMark = false;  // the file is empty: the first write puts the mark
    bool m_lastWasCR = false; // so "\r" + "\n" across two writes stays one CR LF

    QByteArray m_writeBuffer;

    bool m_readStarted = false;
    bool m_readUnicode = false;
    bool m_readAtEnd = false;
    qint64 m_readPos = 0; // file offset of the next byte to fetch
    QByteArray m_readBuffer;
    qsizetype m_bufBegin = 0;
    qsizetype m_bufEnd = 0;
};

enum class TextFileKind { Missing, Empty, Unicode, Ansi };

// What a file holds, judged by its first two bytes.
TextFileKind DetectTextFile(const QString &path);

} // namespace velmo::storage
