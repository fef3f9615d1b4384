#include "widgets/Symbols.hpp"

#include <QByteArray>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <map>
#include <memory>
#include <tuple>

namespace morvane {

namespace {

struct Symbol {
    std::string_view name;
    // The body of a 24 × 24 SVG; "TINT" stands for the tint, white marks cut into filled shapes.
    std::string_view body;
};

constexpr std::array<Symbol, 12> symbols = {{
    {"magnifyingglass",
     R"(<circle cx="10" cy="10" r="6.5" fill="none" stroke="TINT" stroke-width="2.2"/>)"
     R"(<path d="M15 15 L20.5 20.5" stroke="TINT" stroke-width="2.8" stroke-linecap="round"/>)"},
    {"magnifyingglass.circle",
     R"(<circle cx="12" cy="12" r="10" fill="none" stroke="TINT" stroke-width="1.6"/>)"
     R"(<circle cx="11" cy="11" r="3.8" fill="none" stroke="TINT" stroke-width="1.6"/>)"
     R"(<path d="M13.8 13.8 L16.8 16.8" stroke="TINT" stroke-width="2" stroke-linecap="round"/>)"},
    {"magnifyingglass.circle.fill",
     R"(<circle cx="12" cy="12" r="11" fill="TINT"/>)"
     R"(<circle cx="11" cy="11" r="4" fill="none" stroke="white" stroke-width="1.8"/>)"
     R"(<path d="M14 14 L17.2 17.2" stroke="white" stroke-width="2.2" stroke-linecap="round"/>)"},
    {"stop.fill", R"(<rect x="5" y="5" width="14" height="14" rx="2.5" fill="TINT"/>)"},
    {"folder",
     R"(<path d="M3 6.5 a1.5 1.5 0 0 1 1.5 -1.5 h4.6 l2 2 h8.4 a1.5 1.5 0 0 1 1.5 1.5 v9 )"
     R"(a1.5 1.5 0 0 1 -1.5 1.5 h-15 a1.5 1.5 0 0 1 -1.5 -1.5 z M3 9.5 h18" fill="none" )"
     R"(stroke="TINT" stroke-width="1.7" stroke-linejoin="round"/>)"},
    {"xmark.circle.fill",
     R"(<circle cx="12" cy="12" r="10" fill="TINT"/>)"
     R"(<path d="M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5" stroke="white" stroke-width="2" )"
     R"(stroke-linecap="round"/>)"},
    {"trash",
     R"(<path d="M4 6.5 h16 M9.5 6.5 v-2 h5 v2 M6 6.5 l1 13.5 a1.2 1.2 0 0 0 1.2 1 h7.6 )"
     R"(a1.2 1.2 0 0 0 1.2 -1 l1 -13.5 M10 10 v7.5 M14 10 v7.5" fill="none" stroke="TINT" )"
     R"(stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)"},
    {"square.and.arrow.up",
     R"(<path d="M8.5 9.5 h-2.5 v11 h12 v-11 h-2.5 M12 3 v11 M8 6.8 L12 3 L16 6.8" fill="none" )"
     R"(stroke="TINT" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)"},
    {"checkmark.circle.fill",
     R"(<circle cx="12" cy="12" r="10" fill="TINT"/>)"
     R"(<path d="M7.5 12.3 L10.6 15.3 L16.5 8.8" fill="none" stroke="white" stroke-width="2.1" )"
     R"(stroke-linecap="round" stroke-linejoin="round"/>)"},
    {"arrow.up.circle.fill",
     R"(<circle cx="12" cy="12" r="10" fill="TINT"/>)"
     R"(<path d="M12 17 V7.5 M8 11.3 L12 7.3 L16 11.3" fill="none" stroke="white" )"
     R"(stroke-width="2.1" stroke-linecap="round" stroke-linejoin="round"/>)"},
    {"doc.on.doc", R"(<rect x="8" y="3" width="11" height="14" rx="2" fill="none" stroke="TINT" )"
                   R"(stroke-width="1.6"/><path d="M5.5 7 v11.5 a2 2 0 0 0 2 2 h8.5" fill="none" )"
                   R"(stroke="TINT" stroke-width="1.6" stroke-linecap="round"/>)"},
    {"exclamationmark.triangle.fill",
     R"(<path d="M12 2.5 L22.5 20.5 H1.5 Z" fill="TINT" stroke="TINT" stroke-width="1.5" )"
     R"(stroke-linejoin="round"/><path d="M12 9 V14.5" stroke="white" stroke-width="2.2" )"
     R"(stroke-linecap="round"/><circle cx="12" cy="17.6" r="1.3" fill="white"/>)"},
}};

const Symbol* find(std::string_view name) {
    for (const Symbol& symbol : symbols)
        if (symbol.name == name) return &symbol;
    return nullptr;
}

QByteArray svgOf(const Symbol& symbol, const QColor& tint) {
    QByteArray body(symbol.body.data(), static_cast<qsizetype>(symbol.body.size()));
    body.replace("TINT", tint.name(QColor::HexRgb).toLatin1());
    const QByteArray opacity = QByteArray::number(tint.alphaF());
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" opacity=\"" + opacity +
           "\">" + body + "</svg>";
}

// Draws the symbol afresh at whatever size and scale the icon is asked for, so it stays sharp.
class SymbolEngine final : public QIconEngine {
  public:
    explicit SymbolEngine(QByteArray svg) : svg_(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(svg_);
        if (mode == QIcon::Disabled) painter->setOpacity(painter->opacity() * disabledOpacity);
        renderer.render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Qt passes `size` in device pixels already. Each size is drawn once: a button asks for its
    // icon on every paint, and reading and drawing the SVG again was most of a button's paint.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        const auto key = std::make_tuple(size.width(), size.height(), mode, scale);
        if (const auto found = pixmaps_.find(key); found != pixmaps_.end()) return found->second;
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        pixmaps_.emplace(key, pixmap);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolEngine(svg_); }

  private:
    static constexpr double disabledOpacity = 0.35;
    QByteArray svg_;
    std::map<std::tuple<int, int, QIcon::Mode, qreal>, QPixmap> pixmaps_;
};

}  // namespace

QIcon symbolIcon(std::string_view name, const QColor& tint) {
    const Symbol* symbol = find(name);
    if (!symbol) return {};
    return QIcon(new SymbolEngine(svgOf(*symbol, tint)));
}

QPixmap symbolPixmap(std::string_view name, const QColor& tint, int size, qreal devicePixelRatio) {
    const QIcon icon = symbolIcon(name, tint);
    if (icon.isNull()) return {};
    return icon.pixmap(QSize(size, size), devicePixelRatio);
}

bool hasSymbol(std::string_view name) { return find(name) != nullptr; }

}  // namespace morvane
