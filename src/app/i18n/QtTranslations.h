#pragma once
#include <string>

namespace tavelo {

// Loads Qt's own translations (the texts of Qt's dialogs: printer setup and print
// preview, file dialogs, standard buttons) for a program language code; the
// source language, or a language Qt has no translation of, leaves Qt in English.
// True when a translation is installed.
bool InstallQtTranslations(const std::string& code);

}  // namespace tavelo
