#pragma once
#include <QFont>

namespace velmo::ui {

// The interface fonts, made once and shared by the windows.
struct CAppFonts {
    QFont title = Make(18, QFont::Bold);
    QFont bold = Make(13, QFont::Bold);
    QFont normal = Make(13, QFont::Normal);
    QFont link = Make(13, QFont::Bold, true);
    QFont large = Make(14, -1);

    static QFont Make(int pixelHeight, int weight, bool underline = false)
    {
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(pixelHeight);
        if (weight >= 0)
            font.setWeight(QFont::Weight(weight));
        font.setUnderline(underline);
        return font;
    }
};

} // namespace velmo::ui
