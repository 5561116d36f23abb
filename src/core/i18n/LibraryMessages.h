#pragma once
#include <string>

namespace tavelo {

// Message language of the imaging layer's own dialogs and texts.
enum TMsgLanguage {
    msEnglish, msTurkish, msPortuguese, msSpanish, msGreek, msGerman, msItalian, msFrench, msCzech,
    msDutch, msPolish, msArabic, msChinese, msJapanese, msKorean, msHungarian, msDanish, msSwedish,
    msRussian,
};

TMsgLanguage LibraryMessageLanguage();
void SetLibraryMessageLanguage(TMsgLanguage language);
// The library language of a program language code (exact, case-sensitive);
// false when the code has none, which leaves the current language alone.
bool LibraryLanguageOfCode(const std::string& code, TMsgLanguage& language);

// Entry n of the library's message table in its current language (English
// where no translation exists); empty for an unknown entry.
std::string LibraryText(int n);

}  // namespace tavelo
