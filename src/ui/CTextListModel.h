#pragma once
// A one-column list of texts under a header, for the list views of the store
// windows (templates, exclusion lists and numbers). The texts are the store's
// working copy; line breaks show as blanks so every row keeps one line.

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace velmo::ui {

class CTextListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CTextListModel(QString header, QObject *parent = nullptr);

    const QStringList &Texts() const { return m_texts; }
    void SetTexts(const QStringList &texts);
    void Insert(int row, const QString &text);
    void InsertAll(int row, const QStringList &texts);
    void Append(const QString &text) { Insert(int(m_texts.size()), text); }
    void Replace(int row, const QString &text);
    // Removes the rows at these positions (ascending, no repeats).
    void Remove(const std::vector<int> &rows);
    void Clear() { SetTexts({}); }
    int Count() const { return int(m_texts.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void CountChanged(int count);

private:
    QString m_header;
    QStringList m_texts;
};

} // namespace velmo::ui
