#include "ui/QtPreferences.hpp"

#include <QFileInfo>
#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace morvane {

namespace {

QString qString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString qString(const std::string& text) { return QString::fromStdString(text); }

std::unique_ptr<QSettings> nativeSettings(std::string_view domain) {
    const SettingsNames names = settingsNames(domain);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       names.organization, names.application);
}

}  // namespace

SettingsNames settingsNames(std::string_view domain) {
    const QString text = qString(domain);
    const qsizetype lastDot = text.lastIndexOf(u'.');
    if (lastDot < 0) return {text, text};
    QStringList parts = text.left(lastDot).split(u'.');
    std::reverse(parts.begin(), parts.end());
    return {parts.join(u'.'), text.mid(lastDot + 1)};
}

QtPreferences::QtPreferences(std::string_view domain) : settings_(nativeSettings(domain)) {}

QtPreferences::QtPreferences(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::unique_ptr<QtPreferences> QtPreferences::atFile(const QString& filePath) {
    return std::make_unique<QtPreferences>(
        std::make_unique<QSettings>(filePath, QSettings::IniFormat));
}

std::unique_ptr<QtPreferences> QtPreferences::predecessor() {
    auto settings = nativeSettings(MORVANE_PREDECESSOR_DOMAIN);
    if (!QFileInfo::exists(settings->fileName())) return nullptr;
    return std::make_unique<QtPreferences>(std::move(settings));
}

std::unique_ptr<QtPreferences> QtPreferences::standard() {
    return std::make_unique<QtPreferences>(MORVANE_DOMAIN);
}

std::optional<bool> QtPreferences::boolValue(const std::string& key) const {
    const QVariant value = settings_->value(qString(key));
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

void QtPreferences::setBool(const std::string& key, bool value) {
    settings_->setValue(qString(key), value);
    settings_->sync();
}

std::optional<double> QtPreferences::numberValue(const std::string& key) const {
    const QVariant value = settings_->value(qString(key));
    if (!value.isValid()) return std::nullopt;
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    if (!isNumber) return std::nullopt;
    return number;
}

void QtPreferences::setNumber(const std::string& key, double value) {
    settings_->setValue(qString(key), value);
    settings_->sync();
}

}  // namespace morvane
