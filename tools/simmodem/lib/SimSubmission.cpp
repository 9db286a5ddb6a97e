/*
 * Joins the texts of a concatenated message's parts and turns one submission into a compact JSON
 * line for recording. JoinConcatenated only reads the list it is given. SubmissionJsonLine writes
 * every field under a fixed key, and adds two keys only when they apply.
 */
#include "SimSubmission.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velmo::sim {

QString JoinConcatenated(const QList<SimSubmission> &parts, int reference)
{
    // Only parts whose reference equals `reference` are kept, so passing -1 gathers the parts that
    // had no concatenation header at all.
    QList<SimSubmission> matching;
    for (const SimSubmission &part : parts)
        if (part.concatReference == reference)
            matching.append(part);
    // A stable sort keeps arrival order among parts with the same index, so a part sent twice
    // appears twice in the joined text.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const SimSubmission &a, const SimSubmission &b) { return a.concatIndex < b.concatIndex; });
    QString text;
    for (const SimSubmission &part : matching)
        text += part.text;
    return text;
}

QByteArray SubmissionJsonLine(const SimSubmission &s)
{
    QJsonObject object{
        {"mode", s.mode},
        {"destination", s.destination},
        {"serviceCentre", s.serviceCentre},
        {"firstOctet", s.firstOctet},
        {"pid", s.pid},
        {"dcs", s.dcs},
        {"validity", s.validity},
        {"flash", s.flash},
        {"unicode", s.unicode},
        {"reference", s.concatReference},
        {"total", s.concatTotal},
        {"index", s.concatIndex},
        {"text", s.text},
        {"raw", s.raw},
        {"messageReference", s.messageReference},
        {"accepted", s.accepted},
    };
    // tpduLength is set only for PDU-mode bodies, so text-mode lines have no such key; "error"
    // appears only on refused submissions.
    if (s.tpduLength >= 0)
        object.insert("tpduLength", s.tpduLength);
    if (!s.accepted)
        object.insert("error", s.errorLine);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace velmo::sim
