#pragma once
// The "Parameters..." page of WebP, AVIF and JPEG XL: quality, lossless and
// effort, which the output parameter set has no fields for.
#include <QDialog>

#include "core/io/ModernFormats.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tavelo {

class TModernOptionsPage : public QDialog {
    Q_OBJECT
public:
    // title: the format as the list names it ("WEBP").
    TModernOptionsPage(const TModernFormatOptions& options, const QString& title, QWidget* parent = nullptr);

    // The options as the controls have them now.
    TModernFormatOptions Edited() const;

    QLabel* lblQuality = nullptr;
    QSlider* sldQuality = nullptr;
    QSpinBox* edQuality = nullptr;
    QCheckBox* chLossless = nullptr;
    QLabel* lblEffort = nullptr;
    QSlider* sldEffort = nullptr;
    QSpinBox* edEffort = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
};

// Shows the page modally; on OK options takes the edited values and the
// result is true, on Cancel options is left alone.
bool EditModernOptions(QWidget* parent, const QString& title, TModernFormatOptions& options);

}  // namespace tavelo
