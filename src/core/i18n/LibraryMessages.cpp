/*
 * Keeps the process-wide language of the imaging layer's own texts and looks those texts up by
 * number in a fixed table. SetLibraryMessageLanguage stores the language in gLanguage, and
 * LibraryLanguageOfCode maps a program language code onto one. LibraryText reads gLanguage on
 * every call, so a change applies from the next lookup on. Only seven languages have translated
 * columns; every other language gets the English text.
 */
#include "core/i18n/LibraryMessages.h"

#include <map>
#include <utility>

namespace tavelo {

namespace {

// A plain global with no locking, read by every LibraryText call.
TMsgLanguage gLanguage = msEnglish;

struct Entry {
    int Number;
    const char* English;
    // German, French, Spanish, Italian, Portuguese, Dutch, Polish.
    const char* Local[7];
};

// Searched linearly by Number, so if a number appeared twice the first entry would win. The %s and
// %d entries are format strings and keep their placeholder in every language.
const Entry kEntries[] = {
    {15, "Red", {"Rot", "Rouge", "Rojo", "Rosso", "Vermelho", "Rood", "Czerwony"}},
    {16, "Green", {"Grün", "Vert", "Verde", "Verde", "Verde", "Groen", "Zielony"}},
    {17, "Blue", {"Blau", "Bleu", "Azul", "Blu", "Azul", "Blauw", "Niebieski"}},
    {162, "Input Levels", {"Tonwertspreizung", "Niveaux d'entrée", "Niveles de entrada", "Livelli di input",
                           "Níveis de entrada", "Invoerniveaus", "Poziomy wejściowe"}},
    {163, "Output Levels", {"Tonwertumfang", "Niveaux de sortie", "Niveles de salida", "Livelli di output",
                            "Níveis de saída", "Uitvoerniveaus", "Poziomy wyjściowe"}},
    {200, "Monochrome", {"Monochrom", "Monochrome", "Monocromo", "Monocromatico", "Monocromático", "Monochroom",
                         "Monochromatyczny"}},
    {219, "White Balance", {"Weißabgleich", "Balance des blancs", "Balance de blancos", "Bilanciamento del bianco",
                            "Balanço de brancos", "Witbalans", "Balans bieli"}},
    {226, "All", {"Alle", "Tous", "Todos", "Tutti", "Todos", "Alle", "Wszystkie"}},
    {241, "Auto-Enhance", {"Auto-Verbesserung", "Amélioration auto", "Mejora automática", "Miglioramento automatico",
                           "Melhoria automática", "Automatisch verbeteren", "Automatyczna poprawa"}},
    {243, "General", {"Allgemein", "Général", "General", "Generale", "Geral", "Algemeen", "Ogólne"}},
    {244, "Tone Mapping", {"Tonwertzuordnung", "Mappage des tons", "Mapeo de tonos", "Mappatura dei toni",
                           "Mapeamento de tons", "Tonemapping", "Mapowanie tonów"}},
    {886, "%s colors", {"%s Farben", "%s couleurs", "%s colores", "%s colori", "%s cores", "%s kleuren", "%s kolorów"}},
    {887, "%d bit color", {"%d-Bit-Farbe", "Couleurs %d bits", "Color de %d bits", "Colore a %d bit", "Cor de %d bits",
                           "%d-bits kleur", "Kolor %d-bitowy"}},
};

int LocalColumn(TMsgLanguage l) {
    switch (l) {
        case msGerman: return 0;
        case msFrench: return 1;
        case msSpanish: return 2;
        case msItalian: return 3;
        case msPortuguese: return 4;
        case msDutch: return 5;
        case msPolish: return 6;
        // English and the languages without a column in Local (Turkish, Greek, Czech and the rest)
        // give -1, which LibraryText turns into the English text.
        default: return -1;
    }
}

}  // namespace

TMsgLanguage LibraryMessageLanguage() { return gLanguage; }
void SetLibraryMessageLanguage(TMsgLanguage language) { gLanguage = language; }

bool LibraryLanguageOfCode(const std::string& code, TMsgLanguage& language) {
    // Built once on first use. Lookup is exact, so "DE" or "de-DE" find nothing and the caller's
    // language stays as it was.
    static const std::map<std::string, TMsgLanguage> kCodes = {
        {"en", msEnglish}, {"tr", msTurkish}, {"pt", msPortuguese}, {"es", msSpanish}, {"el", msGreek},
        {"de", msGerman},  {"it", msItalian}, {"fr", msFrench},     {"cs", msCzech},   {"nl", msDutch},
        {"pl", msPolish},  {"ar", msArabic},  {"cn", msChinese},    {"jp", msJapanese}, {"kr", msKorean},
        {"hu", msHungarian}, {"da", msDanish}, {"sv", msSwedish},   {"ru", msRussian},
    };
    auto it = kCodes.find(code);
    if (it == kCodes.end()) return false;
    language = it->second;
    return true;
}

std::string LibraryText(int n) {
    for (const Entry& e : kEntries) {
        if (e.Number != n) continue;
        const int col = LocalColumn(gLanguage);
        // The column is taken from gLanguage as it stands at this call, not as it was when the
        // table was built.
        return col >= 0 ? e.Local[col] : e.English;
    }
    // An unknown number gives an empty string, with no English fallback.
    return {};
}

}  // namespace tavelo
