#include "sheets/AboutSheet.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "sheets/Labels.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 480;
constexpr int margin = 28;
constexpr int spacing = 14;
constexpr int iconSide = 196;
constexpr int nameSpacing = 4;
constexpr int nameSize = 24;
constexpr int textSize = 14;
constexpr int warningSize = 16;
constexpr int buttonGapAbove = 4;
constexpr std::string_view versionWhenNone = "1.0";

QLabel* centred(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = plainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The application's icon stretched to the square, drawn for the screen's pixel density.
QPixmap iconPixmap(qreal devicePixelRatio) {
    const int pixels = qRound(iconSide * devicePixelRatio);
    const QIcon icon = QGuiApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // A drawing (no fixed sizes) renders at the size asked; a set of images gives its largest.
    QSize source(pixels, pixels);
    for (const QSize& size : sizes)
        if (size.width() * size.height() > source.width() * source.height() || sizes.size() == 1)
            source = size;
    QPixmap pixmap = icon.pixmap(source);
    if (pixmap.isNull()) return pixmap;
    pixmap = pixmap.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace

QString AboutSheet::versionText(std::string_view version) {
    if (version.empty()) version = versionWhenNone;
    return QStringLiteral("Version ") +
           QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size()));
}

AboutSheet::AboutSheet(QWidget& window, ContentView& view)
    : SheetDialog(window, sheetWidth, [&view] { view.closeAbout(); }) {
    setWindowTitle(QStringLiteral("About Morvane"));
    const QPalette colors = palette();
    const QColor secondary = theme::secondaryText(colors);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    icon_ = new QLabel(this);
    icon_->setFixedSize(iconSide, iconSide);
    icon_->setPixmap(iconPixmap(window.devicePixelRatioF()));
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(nameSpacing);
    names->addWidget(centred(QStringLiteral("Morvane"), theme::systemFont(nameSize, QFont::Bold),
                             theme::primaryText(colors), this));
    version_ = centred(versionText(MORVANE_VERSION), theme::systemFont(textSize), secondary, this);
    names->addWidget(version_);
    layout->addLayout(names);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    layout->addWidget(centred(QStringLiteral("For experienced users."),
                              theme::systemFont(warningSize, QFont::DemiBold),
                              theme::systemColor(theme::SystemColor::orange, colors), this));
    layout->addWidget(centred(
        QStringLiteral("Morvane can permanently change your system by deleting files. It is your "
                       "responsibility to understand what you remove. The author is not "
                       "responsible for any damage, data loss, an unbootable system, or economic "
                       "and time losses caused by misuse, or by deleting files you do not "
                       "understand. Always keep a current backup."),
        theme::systemFont(textSize), secondary, this));
    layout->addWidget(centred(QStringLiteral("Using this app means you accept these terms and "
                                             "understand the responsibility of its use."),
                              theme::systemFont(textSize, QFont::DemiBold),
                              theme::primaryText(colors), this));

    ok_ = addButton(QStringLiteral("OK"), [&view] { view.closeAbout(); });
    makeDefault(*ok_);
    layout->addSpacing(buttonGapAbove);
    layout->addWidget(ok_, 0, Qt::AlignHCenter);
    fitToContent();
}

}  // namespace morvane
