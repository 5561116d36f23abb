/*
 * Shows an error text in a modal critical box with only an OK button, titled with the application
 * name.
 */
#include "app/platform/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

namespace tavelo {

void ShowGeneralError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace tavelo
