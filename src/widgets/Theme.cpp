#include "widgets/Theme.hpp"

#include <QFontDatabase>
#include <QStringList>
#include <array>

namespace morvane::theme {

namespace {

// A window colour darker than this lightness (0 to 255) means a dark appearance.
constexpr int darkWindowLightness = 128;

// Opacity of the primary text colour for the dimmed styles.
constexpr double secondaryOpacity = 0.55;
constexpr double tertiaryOpacity = 0.32;

struct NamedColor {
    QRgb light;
    QRgb dark;
};

// The platform's system colours, indexed by SystemColor.
constexpr std::array<NamedColor, 5> namedColors = {{
    {qRgb(0xD7, 0x26, 0x1C), qRgb(0xFF, 0x45, 0x3A)},  // red
    {qRgb(0x1E, 0x8E, 0x3E), qRgb(0x30, 0xD1, 0x58)},  // green
    {qRgb(0x00, 0x6E, 0xE6), qRgb(0x0A, 0x84, 0xFF)},  // blue
    {qRgb(0x9A, 0x3C, 0xC8), qRgb(0xBF, 0x5A, 0xF2)},  // purple
    {qRgb(0xD9, 0x6C, 0x00), qRgb(0xFF, 0x9F, 0x0A)},  // orange
}};

QFont sized(QFont font, int pixelSize, QFont::Weight weight) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace

QFont listFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Avenir Next"), QStringLiteral("Lato")});
    font.setStyleHint(QFont::SansSerif);
    return sized(font, pixelSize, weight);
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), pixelSize, weight);
}

QFont monospacedFont(int pixelSize, QFont::Weight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixelSize, weight);
}

QFont monospacedDigitsFont(int pixelSize) {
    QFont font = listFont(pixelSize);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    // Before Qt 6.7 there is no way to ask for tabular figures; Lato's digits are close to even.
    return font;
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < darkWindowLightness;
}

Appearance appearance(const QPalette& palette) {
    return isDark(palette) ? Appearance::dark : Appearance::light;
}

QColor primaryText(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor secondaryText(const QPalette& palette) {
    return withOpacity(primaryText(palette), secondaryOpacity);
}

QColor tertiaryText(const QPalette& palette) {
    return withOpacity(primaryText(palette), tertiaryOpacity);
}

QColor primaryFill(const QPalette& palette, double opacity) {
    return withOpacity(primaryText(palette), opacity);
}

QColor systemColor(SystemColor color, const QPalette& palette) {
    const NamedColor& named = namedColors[static_cast<std::size_t>(color)];
    return QColor(isDark(palette) ? named.dark : named.light);
}

QColor fixColor(Fix fix, const QPalette& palette) {
    const RgbColor rgb = morvane::fixColor(fix, appearance(palette));
    return QColor::fromRgbF(static_cast<float>(rgb.red), static_cast<float>(rgb.green),
                            static_cast<float>(rgb.blue));
}

}  // namespace morvane::theme

namespace morvane::theme {

QPalette darkPalette() {
    const QColor window(0x26, 0x26, 0x28);
    const QColor base(0x1E, 0x1E, 0x20);
    const QColor alternate(0x2A, 0x2A, 0x2D);
    const QColor text(0xEC, 0xEC, 0xEE);
    const QColor button(0x36, 0x36, 0x39);
    const QColor highlight(0x0A, 0x5F, 0xD6);
    QPalette palette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, button);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4C));
    palette.setColor(QPalette::Midlight, QColor(0x3A, 0x3A, 0x3D));
    palette.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x48));
    palette.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x16));
    palette.setColor(QPalette::Shadow, Qt::black);
    const QColor disabledText(0x6E, 0x6E, 0x73);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

}  // namespace morvane::theme
