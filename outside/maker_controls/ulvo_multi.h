#pragma once
// UlvoMulti: the maker's dictionary and translator controls.
//
// A dictionary file (".mld") is UTF-8 text of lines; blank lines and lines
// beginning with "#" are skipped; "[language N]" (N a whole number) begins
// the entries of language N; every other line is "English=translation",
// split at its first "=", inside a language. Any other line, or a file that
// cannot be read, makes the whole file unusable.
#include <map>
#include <optional>
#include <string>

#include <QString>

class QWidget;

namespace quor::outside::maker {

using Languages = std::map<int, std::map<QString, QString>>;

// The entries of a dictionary text, or nothing when it does not parse
// (then `failed_line` holds the number of the line that did not).
std::optional<Languages> ParseDictionary(const std::string& text, std::size_t* failed_line = nullptr);

class UlvoDictionary {
public:
    // Reads the file; false (and no entries) when it is missing or does not
    // parse. What is no regular file is refused without waiting on it, and
    // a refusal or a failed parse is told with the file and why.
    bool setFileName(const QString& path);
    void setCurrentLanguage(int language) { language_ = language; }
    // The translation in the current language; the text itself when there is none.
    QString Translate(const QString& text) const;

private:
    Languages languages_;
    int language_ = 0;
};

// Translates a window's captions, tool tips, list entries and list-view
// column headings through a dictionary.
class UlvoTranslator {
public:
    explicit UlvoTranslator(const UlvoDictionary& dictionary) : dictionary_(dictionary) {}
    void TranslateWindow(QWidget* window) const;

private:
    const UlvoDictionary& dictionary_;
};

}  // namespace quor::outside::maker
