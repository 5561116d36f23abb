#pragma once
// The channels window: one colour channel of the photo as the viewer shows it
// (or the photo without some of red, green and blue) in a viewer of its own.
// Made once and reused; it keeps its control states between showings, and
// each showing or change of a control rebuilds its image from the main viewer.
#include <QDialog>
#include <memory>

#include "core/base/Bitmap.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tavelo {

class TImageEnView;

class TFormRGBChannels : public QDialog {
    Q_OBJECT
public:
    explicit TFormRGBChannels(QWidget* parent = nullptr);
    ~TFormRGBChannels() override;

    // Shows the window modally on what view shows now.
    void Execute(TImageEnView* view);
    // The viewer the window copies from (tests show the window without Execute).
    void SetSource(TImageEnView* view) { fSource = view; }

    TImageEnView* iev = nullptr;
    QFrame* PanelRight = nullptr;
    QRadioButton* rbRGBChannels = nullptr;
    QCheckBox* chRed = nullptr;
    QCheckBox* chGreen = nullptr;
    QCheckBox* chBlue = nullptr;
    QRadioButton* rbCMYBChannels = nullptr;
    QGroupBox* rgCMYK = nullptr;
    QRadioButton* rbHSVChannels = nullptr;
    QGroupBox* rgHSV = nullptr;
    QPushButton* Button2 = nullptr;  // Fit to Window
    QPushButton* Button3 = nullptr;  // Zoom 100%
    QPushButton* Button1 = nullptr;  // Close

    int CMYKIndex() const;
    void SetCMYKIndex(int i);
    int HSVIndex() const;
    void SetHSVIndex(int i);

    void FormShow();
    void chRedClick();
    void rbRGBChannelsClick();
    void rbCMYBChannelsClick();
    void rbHSVChannelsClick();
    void rgCMYKClick();
    void rgHSVClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Takes back the last channel image (Ctrl+Z): the photo as copied before it.
    bool Undo();
    bool CanUndo() const { return fUndo != nullptr; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    // A fresh copy of the main viewer's image into iev.
    void CopySource(TIEBitmap& into) const;
    void ShowImage(TIEBitmap& image);
    // Records the shown image as the undo step, then shows image.
    void ReplaceWithChannel(TIEBitmap& image);

    TImageEnView* fSource = nullptr;
    QButtonGroup* fModes = nullptr;
    QButtonGroup* fCMYK = nullptr;
    QButtonGroup* fHSV = nullptr;
    std::unique_ptr<TIEBitmap> fUndo;  // one step: a 24 MP copy is 72 MB
};

}  // namespace tavelo
