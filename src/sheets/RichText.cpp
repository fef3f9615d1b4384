#include "sheets/RichText.hpp"

namespace morvane {

namespace {

const QString boldMarker = QStringLiteral("**");

QString literal(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

}  // namespace

QString boldRunsMarkup(const QString& text) {
    QString markup = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(boldMarker, from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(boldMarker, open + boldMarker.size());
        if (close < 0) break;
        markup += literal(text.mid(from, open - from));
        const qsizetype boldStart = open + boldMarker.size();
        markup += QStringLiteral("<b>") + literal(text.mid(boldStart, close - boldStart)) +
                  QStringLiteral("</b>");
        from = close + boldMarker.size();
    }
    markup += literal(text.mid(from)) + QStringLiteral("</span>");
    return markup;
}

}  // namespace morvane
