// glib first: its headers use names Qt would take as keywords without QT_NO_KEYWORDS.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "workbook/OleFile.h"

#include <QFile>

#include <cstring>
#include <mutex>

namespace velmo::workbook::detail {
namespace {

// Drops every message routed to it.
void IgnoreLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

void InitGsf()
{
    static std::once_flag once;
    // call_once keeps gsf_init and the handler setup to a single run, even when several readers or
    // writers start at the same time.
    std::call_once(once, [] {
        gsf_init();
        // A damaged compound file makes libgsf's internal checks complain on
        // stderr; the reader reports the damage itself.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        g_log_set_handler("libgsf:msole", levels, IgnoreLog, nullptr);
        g_log_set_handler("libgsf", levels, IgnoreLog, nullptr);
    });
}

// Takes the message out of a GError, frees the GError and nulls the caller's pointer. With no
// GError the text is "unknown error".
QString TakeError(GError *&error)
{
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    error = nullptr;
    return text;
}

// Owns the compound file and the one stream read from it.
class COleStream : public CByteSource {
public:
    // Takes over one reference to each object and releases both in the destructor. The size is
    // read once here.
    COleStream(GsfInfile *file, GsfInput *stream) : m_file(file), m_stream(stream), m_size(gsf_input_size(stream)) {}
    ~COleStream() override
    {
        g_object_unref(m_stream);
        g_object_unref(m_file);
    }
    qint64 Size() const override { return m_size; }
    bool ReadAt(qint64 offset, qint64 count, char *into) override
    {
        // Rejects any range outside the stream. The check subtracts rather than adding offset +
        // count, which cannot overflow: with size 100, offset 90 and count 20, 20 > 10 fails.
        if (offset < 0 || count < 0 || offset > m_size || count > m_size - offset)
            return false;
        // An empty read at any offset up to the size succeeds without seeking.
        if (count == 0)
            return true;
        // libgsf's seek returns true on failure.
        if (gsf_input_seek(m_stream, gsf_off_t(offset), G_SEEK_SET))
            return false;
        // gsf_input_read returns null when the stream cannot supply `count` bytes.
        return gsf_input_read(m_stream, size_t(count), reinterpret_cast<guint8 *>(into)) != nullptr;
    }

private:
    GsfInfile *m_file;
    GsfInput *m_stream;
    qint64 m_size;
};

// Stream names compare without case: some writers use "WORKBOOK".
int ChildIndex(GsfInfile *file, const char *name)
{
    // A linear search over the top-level entries only; a child without a name is skipped, and -1
    // means no match.
    const int count = gsf_infile_num_children(file);
    for (int i = 0; i < count; ++i) {
        const char *child = gsf_infile_name_by_index(file, i);
        if (child && g_ascii_strcasecmp(child, name) == 0)
            return i;
    }
    return -1;
}

} // namespace

bool CMemorySource::ReadAt(qint64 offset, qint64 count, char *into)
{
    // The same bounds rule as COleStream::ReadAt; a zero count copies nothing.
    if (offset < 0 || count < 0 || offset > m_bytes.size() || count > m_bytes.size() - offset)
        return false;
    std::memcpy(into, m_bytes.constData() + offset, size_t(count));
    return true;
}

std::unique_ptr<CByteSource> OpenOleWorkbook(const QString &path, OleContent *content, QString *reason)
{
    InitGsf();
    GError *error = nullptr;
    // The path goes through QFile::encodeName, so names outside ASCII reach the file system as Qt
    // would pass them.
    GsfInput *input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!input) {
        *content = OleContent::Damaged;
        *reason = TakeError(error);
        return nullptr;
    }
    GsfInfile *file = gsf_infile_msole_new(input, &error);
    // The local reference is released at once; on success the compound-file reader holds its own.
    g_object_unref(input);
    if (!file) {
        *content = OleContent::Damaged;
        // The message is freed and not passed on: a file that opens but is not a compound file
        // gets only OleContent::Damaged.
        TakeError(error);
        return nullptr;
    }
    const int workbook = ChildIndex(file, "Workbook");
    if (workbook < 0) {
        // A directory that loops or points nowhere leaves no stream at all.
        if (gsf_infile_num_children(file) <= 0)
            *content = OleContent::Damaged;
        else if (ChildIndex(file, "Book") >= 0)
            *content = OleContent::OldWorkbook;
        else if (ChildIndex(file, "EncryptedPackage") >= 0)
            *content = OleContent::Encrypted;
        else
            *content = OleContent::Other;
        // No stream was taken, so only the compound file is released.
        g_object_unref(file);
        return nullptr;
    }
    GsfInput *stream = gsf_infile_child_by_index(file, workbook);
    if (!stream) {
        g_object_unref(file);
        *content = OleContent::Damaged;
        return nullptr;
    }
    *content = OleContent::Workbook;
    // COleStream now owns both the compound file and its stream.
    return std::make_unique<COleStream>(file, stream);
}

bool WriteOleFile(const QString &path, const char *streamName,
                  const std::function<bool(const OleStreamWriter &write)> &produce, QString *error)
{
    InitGsf();
    GError *gerror = nullptr;
    GsfOutput *sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &gerror);
    if (!sink) {
        *error = TakeError(gerror);
        return false;
    }
    GsfOutfile *file = gsf_outfile_msole_new(sink);
    // The stream is only created when the compound file was, so both failures share the cleanup
    // below.
    GsfOutput *stream = file ? gsf_outfile_new_child(file, streamName, FALSE) : nullptr;
    if (!stream) {
        if (file) {
            // The outfile is closed before it is released, and the sink is closed if that did not
            // close it already.
            gsf_output_close(GSF_OUTPUT(file));
            g_object_unref(file);
        }
        if (!gsf_output_is_closed(sink))
            gsf_output_close(sink);
        g_object_unref(sink);
        *error = QStringLiteral("cannot create the workbook stream");
        return false;
    }
    // The writer holds the raw stream pointer, which is released after `produce` returns, so it
    // may only be called during `produce`. Writing zero bytes succeeds without calling libgsf.
    const OleStreamWriter write = [stream](const char *data, qint64 size) {
        return size == 0 || gsf_output_write(stream, size_t(size), reinterpret_cast<const guint8 *>(data));
    };
    bool ok = produce(write);
    // Keeps the first message only: a later failure never replaces an earlier one.
    auto noteError = [&](GsfOutput *output) {
        const GError *e = gsf_output_error(output);
        if (e && error->isEmpty())
            *error = QString::fromUtf8(e->message);
    };
    if (!ok)
        noteError(stream);
    // The stream closes before its compound file, and every close runs even after a failure so
    // that all objects are released. A failed close only counts when nothing failed before it.
    if (!gsf_output_close(stream) && ok) {
        ok = false;
        noteError(stream);
    }
    g_object_unref(stream);
    if (!gsf_output_close(GSF_OUTPUT(file)) && ok) {
        ok = false;
        noteError(GSF_OUTPUT(file));
    }
    g_object_unref(file);
    // The compound file may leave its sink open; only closing it tells whether
    // the last bytes reached the disk.
    if (!gsf_output_is_closed(sink) && !gsf_output_close(sink) && ok) {
        ok = false;
        noteError(sink);
    }
    g_object_unref(sink);
    // A failure with no message from libgsf still gives the caller a text.
    if (!ok && error->isEmpty())
        *error = QStringLiteral("writing failed");
    return ok;
}

} // namespace velmo::workbook::detail
