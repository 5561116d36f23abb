/*
 * Reads a column-per-language translation file into a process-wide table and routes every shown
 * text through it. LoadTranslationsFromFile splits the file with SplitTextLines, lays the lines
 * out with ParseTranslationTable, and stores the column index of the requested code. TranslateText
 * then asks the table's Lookup for that column. The table, code and index live in function-local
 * statics. Column 0 is also the source language, so index 0 means texts pass through untranslated.
 */
#include "core/i18n/Translation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "core/base/Text.h"

namespace tavelo {

std::string TTranslationTable::LanguageName(int column) const {
    if (column < 0 || column >= LanguageCount() || Columns[column].empty()) return {};
    return Columns[column][0];
}

std::string TTranslationTable::LanguageCode(int column) const {
    if (column < 0 || column >= LanguageCount() || Columns[column].size() < 2) return {};
    return Columns[column][1];
}

int TTranslationTable::IndexOfCode(std::string_view code) const {
    for (int i = 0; i < LanguageCount(); ++i)
        if (Columns[i].size() >= 2 && EqualsNoCase(Columns[i][1], code)) return i;
    // Column 0 also matches its own code, and the not-found result is 0 as well, so an unknown
    // code makes every Lookup return its source text.
    return 0;
}

std::string TTranslationTable::Lookup(std::string_view source, int column) const {
    // Column 0 and out-of-range columns return the source unchanged without searching.
    if (column <= 0 || column >= LanguageCount()) return std::string(source);
    const auto& src = Columns[0];
    const auto& dst = Columns[column];
    for (size_t j = 0; j < src.size(); ++j) {
        if (src[j] == source) {
            // A source that is found but missing or empty in the target column falls back to the
            // source; the search stops at the first match either way.
            if (j < dst.size() && !dst[j].empty()) return dst[j];
            break;
        }
    }
    return std::string(source);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR followed by LF counts as one break: "a\r\nb\n" gives "a", "b", while "a\n\nb"
            // gives "a", "", "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A final line without a line break still counts; a trailing break adds none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

static bool ParseCount(std::string_view s, int& value) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars rejects a leading plus, so it is stripped here; "-3" still parses and is then
    // refused by the caller's n > 0 test.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && p == s.data() + s.size();
}

bool ParseTranslationTable(std::string_view bytes, TTranslationTable& table) {
    table.Columns.clear();
    const std::vector<std::string> lines = SplitTextLines(bytes);
    if (lines.empty()) return false;
    int n = 0;
    if (!ParseCount(lines[0], n) || n <= 0) return false;
    // Lines after the count are read n at a time, one language per line within a row, and a
    // trailing incomplete row is dropped. With n = 3 and 8 lines, rows = 7 / 3 = 2, and column i
    // of row j is line j*3+1+i.
    const size_t rows = (lines.size() - 1) / static_cast<size_t>(n);
    // A count larger than the file cannot give a row; never size columns by it.
    if (rows == 0) return false;
    // Columns are filled before the row check, so a short file keeps what it had.
    table.Columns.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& col = table.Columns[i];
        col.reserve(rows);
        for (size_t j = 0; j < rows; ++j) col.push_back(lines[j * n + 1 + i]);
    }
    // A single complete row still fills the columns (the language names) but is reported as
    // unusable.
    return rows >= 2;
}

std::string LanguageCodeOfPrimaryLanguage(int primaryLanguage) {
    // Only the low 8 bits count; any identifier not listed maps to "en".
    switch (primaryLanguage & 0xFF) {
        case 1: return "ar";
        case 4: return "cn";
        case 5: return "cs";
        case 6: return "da";
        case 7: return "de";
        case 8: return "el";
        case 10: return "es";
        case 12: return "fr";
        case 14: return "hu";
        case 16: return "it";
        case 17: return "jp";
        case 18: return "kr";
        case 19: return "nl";
        case 21: return "pl";
        case 22: return "pt";
        case 25: return "ru";
        case 29: return "sv";
        case 31: return "tr";
        default: return "en";
    }
}

std::string& CurrentLanguageCode() {
    static std::string code = "en";
    return code;
}

int& CurrentLanguageIndex() {
    static int index = 0;
    return index;
}

TTranslationTable& TranslationTable() {
    static TTranslationTable table;
    return table;
}

void LoadTranslationsFromFile(const std::string& path, const std::string& code) {
    CurrentLanguageCode() = code;
    CurrentLanguageIndex() = 0;
    try {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened returns here without touching the table, so earlier
        // contents stay while the index is already 0.
        if (!in) return;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return;
        if (!ParseTranslationTable(bytes, TranslationTable())) return;
        CurrentLanguageIndex() = TranslationTable().IndexOfCode(code);
    } catch (...) {
        CurrentLanguageIndex() = 0;
    }
}

void ReleaseTranslations() {
    // After this, TranslateText returns every source unchanged until a table is loaded again.
    TranslationTable().Columns.clear();
    CurrentLanguageCode().clear();
    CurrentLanguageIndex() = 0;
}

std::string TranslateText(std::string_view source) {
    return TranslationTable().Lookup(source, CurrentLanguageIndex());
}

}  // namespace tavelo
