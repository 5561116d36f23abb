#pragma once
// The output-parameter pages of the export: one modal page per output format,
// each built from its declaration (OutputParamsTable.h), with a preview of
// the photo as the format with the page's settings would store it.
#include <QDialog>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/io/IOParams.h"

class QGridLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace tavelo {

class TIEBitmap;
class TOutputPreview;
class TOutputPicture;
struct TOutputPage;
struct TOutputControl;

// Shows the modal page of the extension (".jpg", ".tif", ".gif", ".bmp",
// ".pcx", ".png", ".tga", ".j2k", ".pdf"), which edits a copy of params and
// previews photo (the photo as displayed; null for none). On OK params takes
// the edited values and the result is true; on Cancel, or for an extension
// without a page, params is left as it was and the result is false.
bool EditOutputParams(QWidget* parent, const QString& extension, TIOParams& params, const TIEBitmap* photo);

// Whether EditOutputParams has a page for the extension.
bool HasOutputParamsPage(const QString& extension);

// A file size as a photographer reads it: "640 bytes", "84.3 KB", "2.4 MB"
// (units of 1024, the user's decimal separator, translated units).
QString FormatFileSize(int64_t bytes);

class TOutputParamsPage : public QDialog {
    Q_OBJECT
public:
    TOutputParamsPage(const TOutputPage& page, const TIOParams& params, const TIEBitmap* photo,
                      QWidget* parent = nullptr);
    ~TOutputParamsPage() override;

    // The parameter set as the controls have it now.
    const TIOParams& Edited() const { return fEdited; }

    // For tests: the control that edits a field (by the declaration's field
    // name; the number box of a slider row), the pictures and the size line.
    QWidget* Control(const char* fieldName) const;
    TOutputPreview* Preview() const { return fPreview; }
    QImage CropPicture() const;
    QImage WholePicture() const;
    QString SizeText() const;
    int PicturesShown() const { return fPicturesShown; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TRow {
        const TOutputControl* control;
        QLabel* label;      // null for a check box
        QWidget* editor;    // check box, list or number box
        QWidget* slider;    // slider rows only
    };
    void BuildControls(QGridLayout* grid);
    void BuildPreview(QVBoxLayout* left, QVBoxLayout* right);
    void LoadControls();
    void Changed(const TOutputControl& control, int value);
    void RequestPreview();
    void ShowSize(qint64 bytes, bool exact, double samplePercent);

    const TOutputPage& fPage;
    TIOParams fEdited;
    std::vector<TRow> fRows;
    bool fLoading = false;

    TOutputPreview* fPreview = nullptr;
    TOutputPicture* fCrop = nullptr;
    TOutputPicture* fWhole = nullptr;
    QLabel* fSize = nullptr;
    QTimer* fResized = nullptr;
    quint64 fLastRequest = 0;
    int fPicturesShown = 0;
};

}  // namespace tavelo
