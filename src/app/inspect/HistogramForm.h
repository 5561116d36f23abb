#pragma once
// The histogram window: the histogram of the photo as the viewer shows it,
// with a channel list and a style list. Made anew for every showing.
#include <QDialog>

#include "core/base/Bitmap.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tavelo {

class THistogramBox;
class TImageEnView;

class TfrmHistogram : public QDialog {
    Q_OBJECT
public:
    // Counts a copy of image (the viewer's content); the window never changes it.
    TfrmHistogram(const TIEBitmap& image, QWidget* parent = nullptr);

    // The Image menu's command: the window on a copy of view's content, modal,
    // freed afterwards.
    static void Execute(QWidget* parent, const TImageEnView& view);

    QFrame* Panel1 = nullptr;
    THistogramBox* HistogramBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // channel
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox2 = nullptr;  // style
    QPushButton* Button1 = nullptr;

    void FormCreate();
    void FormShow();
    void ComboBox1Change();
    void ComboBox2Change();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TIEBitmap fImage;  // the copy the counts come from
};

}  // namespace tavelo
