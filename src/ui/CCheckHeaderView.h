#pragma once
// A horizontal header with a check box in one section, for "Select All" over
// a list of checkable rows. The check section shows only the box, so give it
// a narrow column without a title.

#include <QHeaderView>

namespace velmo::ui {

class CCheckHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit CCheckHeaderView(int checkSection = 0, QWidget *parent = nullptr);

    bool IsChecked() const { return m_checked; }
    // Sets the box without emitting CheckToggled, so the owner can follow the rows.
    void SetChecked(bool checked);
    int CheckSection() const { return m_section; }
    // Where the box is drawn inside the section `sectionRect`.
    QRect CheckBoxRect(const QRect &sectionRect) const;

Q_SIGNALS:
    // The user clicked the box.
    void CheckToggled(bool checked);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_section;
    bool m_checked = false;
};

} // namespace velmo::ui
