#pragma once
// The export's output dialog: where the marked photos go (with creating and
// renaming folders in place), in which format with which output parameters,
// at which size, whether their metadata travels, and what happens to a file of
// the same name. Made once by the window and kept for the program's life, so
// its format, unit and output parameters carry over from one export to the next.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/export/ExportFormats.h"
#include "core/io/ImageIO.h"
#include "core/io/ModernFormats.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavelo {

class TIEFolderTree;
class TSettingsKey;

class TFormFolderAndFormatSelection : public QDialog {
    Q_OBJECT
public:
    explicit TFormFolderAndFormatSelection(QWidget* parent = nullptr);

    // The client size at scale 1 with the English captions; longer captions widen it.
    static constexpr int kClientWidth = 938;
    static constexpr int kClientHeight = 494;

    // --- controls ---
    TIEFolderTree* IEFolderTree1 = nullptr;
    QFrame* PanFormat = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmbImageFormats = nullptr;
    QFrame* PanParameters = nullptr;
    QPushButton* btParameters = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* chSizeDontChange = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* EdWidth = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* EdHeight = nullptr;
    QToolButton* btnLink = nullptr;
    QComboBox* cmbSizeType = nullptr;
    QCheckBox* chKeepMetadata = nullptr;
    QCheckBox* chRemoveLocation = nullptr;
    QFrame* Panel3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btNewFolder = nullptr;
    QPushButton* btRenameFolder = nullptr;
    QPushButton* Button2 = nullptr;  // OK
    QPushButton* Button3 = nullptr;  // Cancel
    // Holds the output parameter set every exported file is written with.
    TIEImageIO ImageIO1;
    // Quality, lossless and effort of WebP, AVIF and JPEG XL (outside the set).
    TModernFormatOptions ModernOptions;

    // --- state ---
    bool SkipChanges = false;
    int32_t ActualBitmapWidth = 0;
    int32_t ActualBitmapHeight = 0;
    // 1 after OK, 0 while shown or after Cancel.
    int Tag = 0;

    // Opens the output-parameter page of a format on the set; true when the
    // user confirmed it. Set by the window; without it "Parameters..." does nothing.
    std::function<bool(QWidget* parent, const QString& extension, TIOParams& params)> EditParameters;

    // The size units in list order.
    enum { kUnitPixels, kUnitPercent, kUnitFit };

    // The format list's items (the core's export formats), shown untranslated.
    static const QStringList& FormatItems();
    // ".jpg" from "JPG - JPG/JPEG Format(*.jpg)": between the first "*" and the
    // next ")", lower case; empty without both marks.
    static QString ExtensionOfItem(const QString& item);
    // The selected item's extension.
    QString Extension() const;
    // The selected format (null when none is selected).
    const TExportFormat* Format() const;
    // The folder chosen in the tree ("" when none).
    QString SelectedFolder() const;

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void IEFolderTree1FolderChange(const QString& folder);
    void cmbImageFormatsChange();
    void btParametersClick();
    void chSizeDontChangeClick();
    void cmbSizeTypeCloseUp();
    void EdWidthChange();
    void EdHeightChange();
    void btnLinkClick();
    void btNewFolderClick();
    void btRenameFolderClick();
    void Button2Click();
    void Button3Click();
    // Enter acts as OK wherever the focus is (the dialog sees keys first).
    bool FormKeyDown(int key);
    void ValidateControls();

    void Retranslate();
    // Whether the written files keep the photo's metadata, and without its location.
    void LoadSettings(const TSettingsKey& key);
    void SaveSettings(TSettingsKey& key) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SizeLink(QLineEdit* from, QLineEdit* to, int32_t fromActual, int32_t toActual);
    // The standard input box; empty when cancelled.
    QString AskFolderName(const QString& caption, const QString& value);
    void SelectCreatedFolder(const QString& path);
    void FitToCaptions();
    bool fShowing = false;
};

}  // namespace tavelo
