#include "sheets/HelpSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "sheets/Labels.hpp"
#include "sheets/RichText.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 560;
constexpr int margin = 22;
constexpr int title3Size = 15;
constexpr int titleGapBelow = 4;
constexpr int contentHeight = 460;
constexpr int paragraphSpacing = 8;
constexpr int headingSize = 14;
constexpr int headingGapAbove = 6;
constexpr int bodySize = 13;
constexpr int buttonsGapAbove = 8;

using Kind = HelpSheet::Kind;

QLabel* paragraphLabel(const HelpSheet::Paragraph& paragraph, const QPalette& colors) {
    const QString text = QString::fromUtf8(paragraph.text);
    auto* label = new QLabel;
    label->setWordWrap(true);
    if (paragraph.kind == Kind::heading) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setFont(theme::systemFont(headingSize, QFont::DemiBold));
        setTextColor(*label, theme::primaryText(colors));
        label->setContentsMargins(0, headingGapAbove, 0, 0);
    } else {
        label->setTextFormat(Qt::RichText);
        label->setText(boldRunsMarkup(text));
        label->setFont(theme::systemFont(bodySize));
        setTextColor(*label, theme::secondaryText(colors));
    }
    return label;
}

}  // namespace

const HelpSheet::Paragraph helpParagraphs[19] = {
    {Kind::body,
     "Morvane finds programs built for old CPU types that don't run natively on Apple Silicon. It "
     "helps you update or remove them."},
    {Kind::heading, "The architectures"},
    {Kind::body, "**arm64**: Apple Silicon native. This is good, and it is not flagged."},
    {Kind::body,
     "**x86_64**: 64-bit Intel. It runs only through Rosetta 2 translation. Apple is removing "
     "Rosetta in macOS 28 (2027). After that, Intel-only apps will not launch."},
    {Kind::body,
     "**i386**: 32-bit Intel. Apple dropped 32-bit support in macOS Catalina (2019). This code "
     "already runs on nothing current."},
    {Kind::body,
     "**ppc / ppc64**: PowerPC, from Macs made before 2006. It stopped working when Rosetta 1 was "
     "removed around 2011. Apple Silicon has no PowerPC support at all. These are shown in "
     "purple."},
    {Kind::heading, "Why is this old code on my Mac?"},
    {Kind::body,
     "Vendors ship \u201Cuniversal\u201D binaries that bundle several CPU versions, so one "
     "download runs everywhere. Many never strip the obsolete versions. As a result, recent apps "
     "still carry PowerPC or 32-bit Intel code that has not run in over a decade. It is dead "
     "weight that wastes disk space. Printer drivers from Epson, Canon, and HP are common "
     "offenders."},
    {Kind::heading, "The Fix column"},
    {Kind::body,
     "**brew / MacPorts**: installed by a package manager. Click the green arrow to reinstall the "
     "native arm64 build, then remove the old Intel copy."},
    {Kind::body,
     "**Manual**: delete it, or get an arm64 version from the vendor. It is safe to trash if you "
     "do not need it."},
    {Kind::body,
     "**Keep**: the bundle also has an arm64 build, so it runs fine. The Intel or PPC part is "
     "dormant. It is often copy protection such as PACE or iLok. Do not delete it."},
    {Kind::body, "**Apple**: a macOS system component. Leave it alone. It is already arm64."},
    {Kind::heading, "What cannot, and should not, be removed"},
    {Kind::body,
     "**Protected (SIP)** files are guarded by System Integrity Protection. macOS will not let any "
     "app delete them, and you should not try."},
    {Kind::body,
     "**Keep** items run fine on your Mac. Deleting them breaks a working app or plugin, and can "
     "break copy protection, for no benefit."},
    {Kind::body,
     "Morvane never edits binaries. Removing slices to make an app arm-only breaks its code "
     "signature. That stops signed apps and drivers from working, and you cannot re-sign another "
     "company's software. So the tool only deletes whole obsolete files. Everything goes to the "
     "Trash and can be restored."},
    {Kind::heading, "Tell the vendor"},
    {Kind::body,
     "If a current app still ships PowerPC or 32-bit Intel code, the vendor has not cleaned up "
     "after themselves. A polite note asking for an arm64-native build helps everyone. Downloads "
     "get smaller, and the app is ready for the end of Rosetta."},
};

HelpSheet::HelpSheet(QWidget& window, ContentView& view)
    : SheetDialog(window, sheetWidth, [&view] { view.closeHelp(); }) {
    setWindowTitle(QStringLiteral("Morvane Help"));
    const QPalette colors = palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);

    auto* title =
        plainLabel(QStringLiteral("Morvane Help"), theme::systemFont(title3Size, QFont::Bold),
                   theme::primaryText(colors), this);
    title->setContentsMargins(0, 0, 0, titleGapBelow);
    layout->addWidget(title);

    content_ = new QScrollArea(this);
    content_->setWidgetResizable(true);
    content_->setFrameShape(QFrame::NoFrame);
    content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->setFixedHeight(contentHeight);
    auto* paragraphs = new QWidget;
    auto* stack = new QVBoxLayout(paragraphs);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(paragraphSpacing);
    for (const auto& paragraph : helpParagraphs)
        stack->addWidget(paragraphLabel(paragraph, colors));
    stack->addStretch();
    content_->setWidget(paragraphs);
    layout->addWidget(content_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, buttonsGapAbove, 0, 0);
    close_ = addButton(QStringLiteral("Close"), [&view] { view.closeHelp(); });
    makeDefault(*close_);
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    fitToContent();
}

}  // namespace morvane
