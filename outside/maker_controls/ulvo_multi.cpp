#include "outside/maker_controls/ulvo_multi.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <sstream>

namespace quor::outside::maker {

namespace {

bool LanguageLine(const std::string& line, int& language) {
    constexpr std::string_view kOpening = "[language ";
    if (!line.starts_with(kOpening) || !line.ends_with(']')) return false;
    const std::string number = line.substr(kOpening.size(), line.size() - kOpening.size() - 1);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    language = std::stoi(number);
    return true;
}

}  // namespace

std::optional<Languages> ParseDictionary(const std::string& text) {
    Languages languages;
    std::optional<int> language;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        int number = 0;
        if (LanguageLine(line, number)) {
            language = number;
            languages[number];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!language || equals == std::string::npos || equals == 0) return std::nullopt;
        languages[*language][QString::fromUtf8(line.substr(0, equals))] = QString::fromUtf8(line.substr(equals + 1));
    }
    return languages;
}

bool UlvoDictionary::setFileName(const QString& path) {
    languages_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    auto parsed = ParseDictionary(file.readAll().toStdString());
    if (!parsed) return false;
    languages_ = std::move(*parsed);
    return true;
}

QString UlvoDictionary::Translate(const QString& text) const {
    const auto language = languages_.find(language_);
    if (language == languages_.end()) return text;
    const auto entry = language->second.find(text);
    return entry == language->second.end() ? text : entry->second;
}

void UlvoTranslator::TranslateWindow(QWidget* window) const {
    auto tr = [this](const QString& text) { return dictionary_.Translate(text); };
    window->setWindowTitle(tr(window->windowTitle()));
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->toolTip().isEmpty()) widget->setToolTip(tr(widget->toolTip()));
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(tr(button->text()));
        if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(tr(label->text()));
        if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(tr(group->title()));
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < list->count(); ++i) list->setItemText(i, tr(list->itemText(i)));
        }
        if (auto* view = qobject_cast<QTreeWidget*>(widget)) {
            QTreeWidgetItem* header = view->headerItem();
            for (int i = 0; i < header->columnCount(); ++i) header->setText(i, tr(header->text(i)));
        }
    }
}

}  // namespace quor::outside::maker
