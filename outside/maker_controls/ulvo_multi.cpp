/*
 * Loads a dictionary file into a map of languages and uses it to replace the texts of a window's
 * widgets. The loader reads the file up to a size limit, the parser turns its bytes into entries
 * or gives the number of the bad line, and only a complete parse is kept. The translator then
 * looks up each shown text in the current language and writes the result back.
 */
#include "outside/maker_controls/ulvo_multi.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <cerrno>
#include <sstream>

#include "platform/win/damaged_files.h"
#include "platform/win/file_io.h"

namespace quor::outside::maker {

namespace {

// A dictionary holds a few thousand lines; far more is no dictionary.
constexpr std::size_t kMaxDictionaryBytes = 4u << 20;

// For "[language 3]" the opening takes 10 of 12 characters, so 12 - 10 - 1 leaves the one digit.
// At most nine digits are taken, as 999999999 still fits an int and std::stoi cannot overflow.
// `language` is written only on success.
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

std::optional<Languages> ParseDictionary(const std::string& text, std::size_t* failed_line) {
    Languages languages;
    std::optional<int> language;
    std::istringstream lines(text);
    std::string line;
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        // Set before the line is judged, so that on failure it already holds the right number;
        // blank lines and comments count too.
        if (failed_line) *failed_line = number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        int language_number = 0;
        if (LanguageLine(line, language_number)) {
            language = language_number;
            // Makes the language exist even without entries; a repeated heading goes on with the
            // earlier map.
            languages[language_number];
            continue;
        }
        const std::size_t equals = line.find('=');
        // An entry needs a language above it and a key that is not empty; the translation may be
        // empty. A repeated key takes the later translation.
        if (!language || equals == std::string::npos || equals == 0) return std::nullopt;
        languages[*language][QString::fromUtf8(line.substr(0, equals))] = QString::fromUtf8(line.substr(equals + 1));
    }
    return languages;
}

bool UlvoDictionary::setFileName(const QString& path) {
    // Cleared first, so that each failing return below leaves no entries of an earlier file. The
    // chosen language number stays.
    languages_.clear();
    const std::filesystem::path file = path.toStdString();
    const win::io::ReadResult read = win::io::read_file(file, kMaxDictionaryBytes);
    if (read.error == ENOENT) return false;
    if (read.error != 0) {
        win::report_unusable_file(file, read.error == EFBIG ? "it is larger than any dictionary"
                                                            : "cannot be read: " + win::io::file_error_text(read.error));
        return false;
    }
    std::size_t failed_line = 0;
    auto parsed = ParseDictionary(read.bytes, &failed_line);
    if (!parsed) {
        win::report_unusable_file(file, "line " + std::to_string(failed_line) +
                                            " is neither a language nor an entry of one");
        return false;
    }
    languages_ = std::move(*parsed);
    return true;
}

QString UlvoDictionary::Translate(const QString& text) const {
    const auto language = languages_.find(language_);
    if (language == languages_.end()) return text;
    const auto entry = language->second.find(text);
    return entry == language->second.end() ? text : entry->second;
}

// The shown text is the lookup key and is overwritten, so the window must still hold the
// dictionary's English texts when this runs.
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
            // Only the column headings are translated; the rows of the tree keep their texts.
            QTreeWidgetItem* header = view->headerItem();
            for (int i = 0; i < header->columnCount(); ++i) header->setText(i, tr(header->text(i)));
        }
    }
}

}  // namespace quor::outside::maker
