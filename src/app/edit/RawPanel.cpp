/*
 * Builds the camera-RAW settings panel from three tables (combo, slider and check rows) into one
 * grid and keeps the current view's TIOParams in step with it. Each widget's handler writes its
 * field through Params() and then calls Changed(), which marks the RAW settings changed and
 * schedules a reload. Every handler returns early while fPhoto->SkipChanges() is set;
 * LoadRAWPanel, Button1Click and TranslatePanel hold it through TSkipGuard, so filling widgets
 * from the params never writes back or schedules reloads. The widget vectors are filled in table
 * order, so index i in fSliders, fBoxes and fLabels is row i of SliderRows(), and the named
 * members alias fixed positions.
 */
#include "app/edit/RawPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <cmath>

#include "app/edit/CurrentPhoto.h"
#include "app/i18n/Translate.h"
#include "app/platform/ErrorReport.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ImageView.h"
#include "core/io/ImageIO.h"

namespace tavelo {

namespace {

// std::nearbyint follows the current rounding mode; under the default mode halves go to even, so
// 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

// The member pointer is written when the box is toggled and read back in LoadRAWPanel.
struct TCheckRow {
    const char* name;
    const char* caption;
    bool TIOParams::*field;
};
// The order must match the aliases chkFourColorRGB..chkAutoBright taken from fChecks by index.
const TCheckRow kChecks[] = {
    {"chkFourColorRGB", "Four Color RGB", &TIOParams::RAW_FourColorRGB},
    {"chkQuickInterpolate", "Quick Interpolate", &TIOParams::RAW_QuickInterpolate},
    {"chkUseAutoWB", "Auto White Balance", &TIOParams::RAW_UseAutoWB},
    {"chkUseCameraWB", "Use Camera WB", &TIOParams::RAW_UseCameraWB},
    {"chkAutoAdjustColors", "Auto Adjust Colors", &TIOParams::RAW_AutoAdjustColors},
    {"chkAutoBright", "Auto Brightness", &TIOParams::RAW_AutoBright},
};

// For color space, highlight and interpolation the item index is cast straight to the enum, so the
// items must keep the enum's order.
struct TComboRow {
    const char* name;
    const char* caption;
    std::vector<const char*> items;
};
// Order of the combo boxes in the panel; the first two are the engine and the size.
const TComboRow kCombos[] = {
    {"cmbEngine", "Engine", {"DLL (LibRaw)", "WIC (Windows)", "Legacy (DCRaw)"}},
    {"cmbSize", "Size", {"JPEG Thumbnail", "Embedded JPEG", "Half size RAW", "Full size RAW"}},
    {"cmbColorSpace", "Color Space", {"Raw", "SRGB", "Adobe", "Wide", "ProPhoto", "XYZ"}},
    {"cmbHighlight_", "Highlight",
     {"Clip", "Unclip", "Blend", "Rebuild1", "Rebuild2", "Rebuild3", "Rebuild4", "Rebuild5", "Rebuild6", "Rebuild7"}},
    {"cmbInterpolation", "Interpolation", {"Linear", "VNG", "PPG", "AHD", "DCB"}},
};

}  // namespace

// A static table shared by all panels; each row converts between a param value and a slider
// position three ways: positionOf rounds (used when loading), valueOf maps a position back (used
// when the slider moves), positionOfTyped truncates (used on typed text). Gamma stores
// 100/position, so positions 1..100 span gammas 100..1.0 and the default 2.222 loads as
// round(45.0045) = 45, which reads back as 2.2222. Slope and brightness store position/10,
// spanning 0..10 and 0..2.0.
const std::vector<TRawPanel::TSliderRow>& TRawPanel::SliderRows() {
    static const std::vector<TSliderRow> rows = {
        {"trkGamma", "EdtGamma", "lblGamma_", "Gamma", 1, 100, 2.222, &TIOParams::RAW_Gamma,
         [](double v) { return RoundHalfEven(100.0 / v); }, [](int p) { return 100.0 / p; },
         [](double t) {
             // Thrown for a typed 0 and caught in BoxEdited; valueOf cannot divide by zero because
             // the gamma slider's range starts at 1.
             if (t == 0) throw std::domain_error("Division by zero");
             // Truncation, unlike positionOf: a typed 2.9 gives 100/2.9 = 34.48, position 34,
             // gamma 2.94.
             return int(std::trunc(100.0 / t));
         }},
        {"trkGammaSlope", "EdtGammaSlope", "lblGammaSlope", "Gamma Slope", 0, 100, 4.5,
         &TIOParams::RAW_GammaToeSlope, [](double v) { return RoundHalfEven(v * 10); },
         [](int p) { return p / 10.0; }, [](double t) { return int(std::trunc(t * 10)); }},
        {"trkBright", "EdtBright", "lblBright", "Brightness", 0, 20, 1.0, &TIOParams::RAW_Bright,
         [](double v) { return RoundHalfEven(v * 10); }, [](int p) { return p / 10.0; },
         [](double t) { return int(std::trunc(t * 10)); }},
    };
    return rows;
}

// Two decimals in the user's locale; BoxEdited parses with the same locale, so the decimal
// separator round-trips.
QString TRawPanel::FormatValue(double v) { return QLocale().toString(v, 'f', 2); }

TRawPanel::TRawPanel(TCategoryPanel* panel, TCurrentPhoto* photo) : QObject(panel), fPanel(panel), fPhoto(photo) {
    setObjectName(QStringLiteral("RawPanel"));
    QWidget* host = panel->Contents();
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    panel->ContentsLayout()->addLayout(grid);
    int row = 0;

    // Labels stay empty here and get their text in TranslatePanel; each box spans columns 1 and 2.
    for (const TComboRow& c : kCombos) {
        auto* label = new QLabel(host);
        auto* box = new QComboBox(host);
        box->setObjectName(QString::fromLatin1(c.name));
        for (const char* item : c.items) box->addItem(QString::fromLatin1(item));
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1, 1, 2);
        ++row;
        fComboLabels.push_back(label);
        fCombos.push_back(box);
    }
    cmbEngine = fCombos[0];
    cmbSize = fCombos[1];
    cmbColorSpace = fCombos[2];
    cmbHighlight_ = fCombos[3];
    cmbInterpolation = fCombos[4];

    const auto& rows = SliderRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TSliderRow& r = rows[i];
        auto* label = new QLabel(host);
        label->setObjectName(QString::fromLatin1(r.label));
        auto* slider = new QSlider(Qt::Horizontal, host);
        slider->setObjectName(QString::fromLatin1(r.slider));
        // QSlider clamps values outside this range, so a typed gamma of 0.5 (position 200) lands
        // on 100, a gamma of 1.0.
        slider->setRange(r.min, r.max);
        slider->setPageStep(10);
        slider->setTickPosition(QSlider::NoTicks);
        // Moved with the mouse; the keys stay with the window (next photo).
        slider->setFocusPolicy(Qt::NoFocus);
        auto* box = new QLineEdit(host);
        box->setObjectName(QString::fromLatin1(r.box));
        box->setFixedWidth(52);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(box, row, 2);
        ++row;
        fLabels.push_back(label);
        fSliders.push_back(slider);
        fBoxes.push_back(box);
        // The row index is captured so one handler serves every row.
        connect(slider, &QSlider::valueChanged, this, [this, i](int v) { SliderChanged(i, v); });
        connect(box, &QLineEdit::editingFinished, this, [this, i] { BoxEdited(i); });
    }
    trkGamma = fSliders[0];
    EdtGamma = fBoxes[0];
    lblGamma_ = fLabels[0];
    trkGammaSlope = fSliders[1];
    EdtGammaSlope = fBoxes[1];
    trkBright = fSliders[2];
    EdtBright = fBoxes[2];

    for (const TCheckRow& c : kChecks) {
        auto* box = new QCheckBox(host);
        box->setObjectName(QString::fromLatin1(c.name));
        grid->addWidget(box, row++, 0, 1, 3);
        fChecks.push_back(box);
        const auto field = c.field;
        // The member pointer is captured by value, since the table row is only a loop variable.
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (fPhoto->SkipChanges()) return;
            Params().*field = on;
            Changed();
        });
    }
    chkFourColorRGB = fChecks[0];
    chkQuickInterpolate = fChecks[1];
    chkUseAutoWB = fChecks[2];
    chkUseCameraWB = fChecks[3];
    chkAutoAdjustColors = fChecks[4];
    chkAutoBright = fChecks[5];

    Button1 = new QPushButton(host);
    Button1->setObjectName(QStringLiteral("Button1"));
    grid->addWidget(Button1, row++, 0, 1, 3, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    connect(cmbEngine, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (fPhoto->SkipChanges() || item < 0) return;
        // Combo index 0 stands for engine value 2; LoadRAWPanel subtracts the same 2. A negative
        // index comes from a cleared combo and is ignored.
        SetCameraRawEngine(TIEImagingEngine(item + 2));
        ApplyEnablingRule(true);
        Changed();
    });
    connect(cmbSize, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (fPhoto->SkipChanges() || item < 0) return;
        // Index 3 (full-size RAW) clears all three flags.
        Params().GetThumbnail = item == 0;
        Params().RAW_GetEmbeddedJpeg = item == 1;
        Params().RAW_HalfSize = item == 2;
        Changed();
    });
    connect(cmbColorSpace, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (fPhoto->SkipChanges() || item < 0) return;
        Params().RAW_OutputColorSpace = TIERAWOutputColorSpace(item);
        Changed();
    });
    connect(cmbHighlight_, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (fPhoto->SkipChanges() || item < 0) return;
        Params().RAW_Highlight = TIERAWHighlight(item);
        Changed();
    });
    connect(cmbInterpolation, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (fPhoto->SkipChanges() || item < 0) return;
        Params().RAW_Interpolation = TIERAWInterpolation(item);
        Changed();
    });
    TranslatePanel();
}

TIOParams& TRawPanel::Params() { return fPhoto->View()->Params(); }

// Each change sets the flag and schedules a reload without the immediate option.
void TRawPanel::Changed() {
    fPhoto->RAWSettingsChanged = true;
    fPhoto->ScheduleRAWReload(false);
}

void TRawPanel::SliderChanged(size_t row, int position) {
    if (fPhoto->SkipChanges()) return;
    const TSliderRow& r = SliderRows()[row];
    const double value = r.valueOf(position);
    Params().*(r.field) = value;
    fBoxes[row]->setText(FormatValue(value));
    Changed();
}

void TRawPanel::BoxEdited(size_t row) {
    if (fPhoto->SkipChanges()) return;
    const TSliderRow& r = SliderRows()[row];
    bool ok = false;
    double typed = QLocale().toDouble(fBoxes[row]->text().trimmed(), &ok);
    // Unparsable text falls back to the row's default, e.g. gamma 2.222, position 45.
    if (!ok) typed = r.fallback;
    int position = 0;
    try {
        position = r.positionOfTyped(typed);
    } catch (const std::exception& e) {
        // A gamma of 0: reported; the slider stays where it is.
        ShowGeneralError(QString::fromUtf8(e.what()));
        return;
    }
    // The slider's own handler writes the value and rewrites the box.
    fSliders[row]->setValue(position);
}

// The WIC engine disables the listed controls; Auto Brightness is enabled only for the DLL engine,
// and only re-evaluated when the engine changes, so LoadRAWPanel leaves its state as it was.
void TRawPanel::ApplyEnablingRule(bool engineChanged) {
    const bool notWIC = CameraRawEngine() != ieenWIC;
    for (QWidget* w : std::initializer_list<QWidget*>{trkGamma, lblGamma_, chkFourColorRGB, chkQuickInterpolate,
                                                      chkUseCameraWB, chkUseAutoWB, chkAutoAdjustColors, cmbColorSpace})
        w->setEnabled(notWIC);
    if (engineChanged) chkAutoBright->setEnabled(CameraRawEngine() == ieenDLL);
}

void TRawPanel::LoadRAWPanel() {
    // Held for the whole load so every setValue/setCurrentIndex/setChecked below reaches a handler
    // that returns at once.
    TSkipGuard guard(fPhoto->SkipChanges());
    const TIOParams& p = Params();
    cmbEngine->setCurrentIndex(int(ActiveCameraRawEngine()) - 2);
    // The size combo always shows full-size RAW after a load; under the guard this writes none of
    // the size flags.
    cmbSize->setCurrentIndex(3);
    const auto& rows = SliderRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const double v = p.*(rows[i].field);
        fSliders[i]->setValue(rows[i].positionOf(v));
        fBoxes[i]->setText(FormatValue(v));
    }
    cmbColorSpace->setCurrentIndex(int(p.RAW_OutputColorSpace));
    cmbHighlight_->setCurrentIndex(int(p.RAW_Highlight));
    cmbInterpolation->setCurrentIndex(int(p.RAW_Interpolation));
    for (size_t i = 0; i < std::size(kChecks); ++i) fChecks[i]->setChecked(p.*(kChecks[i].field));
    ApplyEnablingRule(false);
}

// Defaults are written and shown under the guard, and Changed runs once after it ends, so a single
// reload is scheduled.
void TRawPanel::Button1Click() {
    {
        TSkipGuard guard(fPhoto->SkipChanges());
        SetRAWDefaults(Params());
        LoadRAWPanel();
    }
    Changed();
}

// Item k of each combo takes its text from entry k of the same table row, so the combos must still
// hold exactly the items they were built with.
void TRawPanel::TranslatePanel() {
    TSkipGuard guard(fPhoto->SkipChanges());
    for (size_t i = 0; i < std::size(kCombos); ++i) {
        fComboLabels[i]->setText(TranslateText(kCombos[i].caption) + ':');
        QComboBox* box = fCombos[i];
        for (int k = 0; k < box->count(); ++k) box->setItemText(k, TranslateText(kCombos[i].items[size_t(k)]));
    }
    const auto& rows = SliderRows();
    for (size_t i = 0; i < rows.size(); ++i) fLabels[i]->setText(TranslateText(rows[i].caption) + ':');
    for (size_t i = 0; i < std::size(kChecks); ++i) fChecks[i]->setText(TranslateText(kChecks[i].caption));
    Button1->setText(TranslateText("Set Defaults"));
}

}  // namespace tavelo
