#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tavelo {

// The translation table: column i holds language i, all columns equally long.
// Row 0 holds the language names, row 1 the language codes, later rows one text each.
struct TTranslationTable {
    std::vector<std::vector<std::string>> Columns;

    int LanguageCount() const { return static_cast<int>(Columns.size()); }
    int RowCount() const { return Columns.empty() ? 0 : static_cast<int>(Columns[0].size()); }
    // Row 0 / row 1 of a column, empty when the table is too short.
    std::string LanguageName(int column) const;
    std::string LanguageCode(int column) const;
    // Column whose code equals code regardless of ASCII case, 0 when none does.
    int IndexOfCode(std::string_view code) const;
    // The text of column `column` for the source text (exact match in column 0,
    // first match wins); the source itself when not found or not translated.
    std::string Lookup(std::string_view source, int column) const;
};

// Splits UTF-8 text into lines (CR LF, LF or CR), skipping a leading byte-order mark.
std::vector<std::string> SplitTextLines(std::string_view text);

// Fills table from the bytes of a translation file. Returns false when the file
// is not usable (count not a number, fewer than two complete rows); whatever
// columns were filled before the failure stay in table.
bool ParseTranslationTable(std::string_view bytes, TTranslationTable& table);

// Language code of a primary language identifier (low 8 bits of a Windows LANGID).
std::string LanguageCodeOfPrimaryLanguage(int primaryLanguage);

// Process-wide translation state, used from the user-interface thread only.
std::string& CurrentLanguageCode();
int& CurrentLanguageIndex();
TTranslationTable& TranslationTable();

// Loads the table from path and picks the current column for code.
// Never throws; a missing or broken file leaves the index at 0.
void LoadTranslationsFromFile(const std::string& path, const std::string& code);
void ReleaseTranslations();

// The lookup every shown text passes through.
std::string TranslateText(std::string_view source);

}  // namespace tavelo
