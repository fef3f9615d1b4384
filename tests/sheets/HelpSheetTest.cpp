#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "sheets/RichText.hpp"
#include "sheets/SheetFixture.hpp"

namespace morvane {
namespace {

struct Shown {
    QString text;
    QString bold;  // the bold characters, in order
};

// What a rich label shows: its text as the user reads it, line feeds as "\n".
Shown shownRichText(const QString& markup) {
    QTextDocument document;
    document.setHtml(markup);
    Shown shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QTextFragment fragment = run.fragment();
            if (fragment.charFormat().fontWeight() >= QFont::Bold) shown.bold += fragment.text();
            shown.text += fragment.text();
        }
        if (block.next().isValid()) shown.text += QLatin1Char('\n');
    }
    shown.text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    shown.text.replace(QChar::Nbsp, QLatin1Char(' '));
    return shown;
}

TEST(BoldRunsMarkup, GivenMarkedRunsWeShouldShowThemBoldAndKeepSpacesAndLineFeeds) {
    struct Case {
        const char* source;
        const char* text;
        const char* bold;
    };
    const Case cases[] = {
        {"**arm64**: native", "arm64: native", "arm64"},
        {"a  **b**  c\n\n•  d", "a  b  c\n\n•  d", "b"},
        {"**one** and **two**", "one and two", "onetwo"},
        {"<b>not markup</b> & more", "<b>not markup</b> & more", ""},
        {"a ** lone marker", "a ** lone marker", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Shown shown = shownRichText(boldRunsMarkup(QString::fromUtf8(c.source)));
        EXPECT_EQ(shown.text, QString::fromUtf8(c.text));
        EXPECT_EQ(shown.bold, QString::fromUtf8(c.bold));
    }
}

class HelpSheetTest : public test::SheetFixture {};

TEST_F(HelpSheetTest, GivenTheHelpWeShouldShowEveryParagraphInOrderFromTheTop) {
    openWindow();
    view->acceptDisclaimer();
    notifications.post(showHelpNotification);
    HelpSheet* sheet = presenter->help();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    const auto labels = sheet->content().widget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), std::size(helpParagraphs));
    for (std::size_t i = 0; i < std::size(helpParagraphs); ++i) {
        const HelpSheet::Paragraph& paragraph = helpParagraphs[i];
        SCOPED_TRACE(paragraph.text);
        QString expected = QString::fromUtf8(paragraph.text);
        if (paragraph.kind == HelpSheet::Kind::heading) {
            EXPECT_EQ(labels[i]->text(), expected);
            EXPECT_EQ(labels[i]->font().weight(), QFont::DemiBold);
        } else {
            EXPECT_EQ(shownRichText(labels[i]->text()).text, expected.remove(QStringLiteral("**")));
        }
    }
    EXPECT_EQ(shownRichText(labels[2]->text()).bold, "arm64");
    EXPECT_EQ(shownRichText(labels[14]->text()).bold, "Protected (SIP)");
    EXPECT_EQ(labels[18]->text().contains(QStringLiteral("the end of Rosetta.")), true);

    QApplication::processEvents();
    const QScrollBar& scroll = *sheet->content().verticalScrollBar();
    EXPECT_GT(scroll.maximum(), 0) << "the help is taller than its area";
    EXPECT_EQ(scroll.value(), 0);

    press(*sheet, Qt::Key_Return);
    EXPECT_FALSE(view->showHelp());
    EXPECT_EQ(presenter->help(), nullptr);
    settle();

    notifications.post(showHelpNotification);
    ASSERT_NE(presenter->help(), nullptr);
    press(*presenter->help(), Qt::Key_Escape);
    EXPECT_FALSE(view->showHelp());
}

}  // namespace
}  // namespace morvane
