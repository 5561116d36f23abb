/*
 * Installs Qt's own base translation for a program language code. A function-local static holds
 * the one installed translator, and each call removes and deletes the previous translator before
 * loading a new one. English or an unparsable code therefore leaves no Qt translation installed.
 */
#include "app/i18n/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tavelo {

namespace {

// The program's own codes where they are not the standard ones.
QLocale LocaleOfCode(const std::string& code) {
    const QString c = QString::fromStdString(code).toLower();
    // These three program codes are not standard locale names. Any other code is parsed by
    // QLocale, and one it cannot parse gives the C locale, which is refused below.
    if (c == "cn") return QLocale(QLocale::Chinese, QLocale::China);
    if (c == "jp") return QLocale(QLocale::Japanese);
    if (c == "kr") return QLocale(QLocale::Korean);
    return QLocale(c);
}

}  // namespace

bool InstallQtTranslations(const std::string& code) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QLocale locale = LocaleOfCode(code);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    auto* translator = new QTranslator;
    // Beside the program first (a deployed program carries its own), then Qt's.
    for (const QString& dir : {QCoreApplication::applicationDirPath() + "/translations",
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        // The first folder with a qtbase file for the locale wins; if neither folder has one, the
        // translator is deleted and false is returned.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return true;
        }
    }
    delete translator;
    return false;
}

}  // namespace tavelo
