/*
 * Declares seven panel types on TAdjustmentPanel, each adding its own widgets and, where it needs
 * them, overrides of Load, SetDefaults, NonNeutral and Retranslate. The widget pointers are public
 * and stay nullptr until the constructor creates them; their names match the object names set in
 * Panels.cpp. Private handlers take the widgets' signals. TLevelsPanel also overrides the
 * protected RowWritten hook to keep its rulers in step with its rows.
 */
#pragma once
// The panels of the adjustment column whose controls go beyond the table's rows.
#include "app/edit/AdjustmentPanel.h"

class QCheckBox;
class QComboBox;

namespace tavelo {

class TRulerBox;
class THueSpectrum;
class THistogramBox;
class TIEGradientBar;
class TIEColorCurveEditor;

// "Light", "Tint", "Lens Corrections", "Rotate": the table's rows and nothing else.
class TRowsPanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    // The slot, caption key and defaults button come from the caller; the other panels fix theirs
    // in their own constructors.
    TRowsPanel(TAdjustmentColumn& column, TCategoryPanel* panel, TEffectSlot slot, const char* captionKey,
               const char* defaultsButton);
};

class TLevelsPanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    TLevelsPanel(TAdjustmentColumn& column, TCategoryPanel* panel);
    void Retranslate() override;

    THistogramBox* hstLevels = nullptr;
    QLabel* lblInputLevels = nullptr;
    QLabel* lblOutputLevels = nullptr;
    TRulerBox* rulLevelsIn = nullptr;
    TRulerBox* rulLevelsOut = nullptr;
    TIEGradientBar* IEGradientBar1 = nullptr;

protected:
    // Moves the ruler grip that belongs to the written row: rows 0 to 2 on the input ruler, later
    // rows on the output ruler.
    void RowWritten(const TRow& row, int32_t value) override;

private:
    void GripMoved(TRulerBox* ruler, int grip);
    // Input grips map to rows 0 to 2 and output grips to rows 3 and 4.
    const TRow& RowOfGrip(TRulerBox* ruler, int grip) const;
};

class TColorBalancePanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    TColorBalancePanel(TAdjustmentColumn& column, TCategoryPanel* panel);
    bool NonNeutral() const override;
    void Load(const TIEImageEffect* effect) override;
    void Retranslate() override;
    void SetDefaults() override;

    QLabel* lblRange = nullptr;
    // Index 0 (Master) is the neutral range; any other index makes the panel non-neutral.
    QComboBox* cmbRGB_Range = nullptr;

private:
    void RangeChanged(int index);
};

class TReplaceColorPanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    TReplaceColorPanel(TAdjustmentColumn& column, TCategoryPanel* panel);
    void Load(const TIEImageEffect* effect) override;
    void Retranslate() override;
    void SetDefaults() override;

    QLabel* Label16 = nullptr;
    QComboBox* cmbHSL_Range = nullptr;
    // Shown together with RulerHueRange only while the range is not Master.
    THueSpectrum* Image1 = nullptr;
    TRulerBox* RulerHueRange = nullptr;

private:
    void RangeChanged(int index);
    void GripMoved(int grip);
    void ShowRuler(bool visible);
};

class TCurvePanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    TCurvePanel(TAdjustmentColumn& column, TCategoryPanel* panel);
    bool NonNeutral() const override;
    void Load(const TIEImageEffect* effect) override;
    void Retranslate() override;
    void SetDefaults() override;

    QLabel* Label10 = nullptr;
    QComboBox* cmbChannel = nullptr;
    TIEColorCurveEditor* IEColorCurve1 = nullptr;

private:
    void ChannelChanged(int index);
    void CurveChanged();
};

class TSepiaPanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    TSepiaPanel(TAdjustmentColumn& column, TCategoryPanel* panel);
    bool NonNeutral() const override;
    void Load(const TIEImageEffect* effect) override;
    void Retranslate() override;
    void SetDefaults() override;
    // Enables the rows' sliders, boxes and labels exactly when the check box is checked.
    void UpdateSepiaControls();

    QCheckBox* chEnableSepia = nullptr;

private:
    void SepiaClicked();
};

class TCropPanel : public TAdjustmentPanel {
    Q_OBJECT
public:
    TCropPanel(TAdjustmentColumn& column, TCategoryPanel* panel);
    void Retranslate() override;
    // Writes the four margins into the boxes (left, top, right, bottom).
    void SetMargins(int left, int top, int right, int bottom);

    QPushButton* btSelect = nullptr;
};

}  // namespace tavelo
