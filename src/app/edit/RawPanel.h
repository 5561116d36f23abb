#pragma once
// The RAW panel: the development settings of the RAW photo being shown. Every
// change writes the viewer's parameter set and asks the current photo for a
// debounced re-decode.
#include <QObject>
#include <vector>

#include "core/io/IOParams.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tavelo {

class TCategoryPanel;
class TCurrentPhoto;

class TRawPanel : public QObject {
    Q_OBJECT
public:
    TRawPanel(TCategoryPanel* panel, TCurrentPhoto* photo);

    QComboBox* cmbEngine = nullptr;
    QComboBox* cmbSize = nullptr;
    QSlider* trkGamma = nullptr;
    QLineEdit* EdtGamma = nullptr;
    QLabel* lblGamma_ = nullptr;
    QSlider* trkGammaSlope = nullptr;
    QLineEdit* EdtGammaSlope = nullptr;
    QSlider* trkBright = nullptr;
    QLineEdit* EdtBright = nullptr;
    QComboBox* cmbColorSpace = nullptr;
    QComboBox* cmbHighlight_ = nullptr;
    QComboBox* cmbInterpolation = nullptr;
    QCheckBox* chkFourColorRGB = nullptr;
    QCheckBox* chkQuickInterpolate = nullptr;
    QCheckBox* chkUseAutoWB = nullptr;
    QCheckBox* chkUseCameraWB = nullptr;
    QCheckBox* chkAutoAdjustColors = nullptr;
    QCheckBox* chkAutoBright = nullptr;
    QPushButton* Button1 = nullptr;

    // Shows the viewer's parameters without running any change handler.
    void LoadRAWPanel();
    // "Set Defaults".
    void Button1Click();
    // Captions through the translation table.
    void TranslatePanel();

    // A value as the panel shows it: two decimals, the user's separator.
    static QString FormatValue(double v);

    // One slider with its box: how positions and values map.
    struct TSliderRow {
        const char* slider;
        const char* box;
        const char* label;
        const char* caption;
        int min, max;
        double fallback;  // a typed text that is no number counts as this
        double TIOParams::*field;
        int (*positionOf)(double value);        // shown on load
        double (*valueOf)(int position);        // written by the slider
        int (*positionOfTyped)(double typed);   // set by the box (fraction cut off)
    };
    static const std::vector<TSliderRow>& SliderRows();

private:
    void SliderChanged(size_t row, int position);
    void BoxEdited(size_t row);
    void ApplyEnablingRule(bool engineChanged);
    void Changed();
    TIOParams& Params();

    TCategoryPanel* fPanel;
    TCurrentPhoto* fPhoto;
    std::vector<QSlider*> fSliders;
    std::vector<QLineEdit*> fBoxes;
    std::vector<QLabel*> fLabels;
    std::vector<QCheckBox*> fChecks;
    std::vector<QComboBox*> fCombos;
    std::vector<QLabel*> fComboLabels;
};

}  // namespace tavelo
