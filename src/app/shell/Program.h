#pragma once
#include <QApplication>

namespace tavelo {

// The application object: any exception escaping an event handler ends up in
// the general error report, a message box with the error's text.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* e) override;
    static void ShowException(const QString& text);
};

// Applies the dark look "PhotoEditorStyle"; false (default look kept) when its
// style sheet cannot be loaded.
bool ApplyVisualStyle(QApplication& app);

// Creates AppDataFolder; shows the plain error box and returns false when it
// cannot be made.
bool CreateAppDataFolder();

// Program entry: style, title, translation, folders, update check, windows, loop.
int RunProgram(int argc, char** argv);

}  // namespace tavelo
