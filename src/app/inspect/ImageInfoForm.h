#pragma once
// The image information window: general file facts, EXIF and IPTC of the
// photo in the main viewer, on three tabs. Made once, shown modally on
// demand; every showing reads the viewer afresh and writes nothing back.
#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QTabWidget;
class QTableWidget;
class QUrl;
class QWidget;

namespace tavelo {

class TImageEnView;
struct TInfoRow;

class TFormImageInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormImageInfo(QWidget* parent = nullptr);

    // Shows the window modally on what view shows now.
    void Execute(TImageEnView* view);
    // The viewer the next showing reads (tests show the window without Execute).
    void SetView(TImageEnView* view) { fView = view; }

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QTableWidget* StringGridGeneral = nullptr;
    QCheckBox* chEXIF = nullptr;
    QTableWidget* StringGridEXIF = nullptr;
    QComboBox* cmbIPTC = nullptr;
    QTableWidget* StringGridIPTC = nullptr;

    void FormShow();
    void FormResize();
    void chEXIFClick();
    void cmbIPTCChange();
    // The selected rows of the grid that has the focus (all rows when none
    // is selected) as "Name<TAB>Value" lines, copied to the clipboard.
    void CopyRows(QTableWidget* grid);
    // Opens an address through the desktop; tests replace it.
    std::function<void(const QUrl&)> OpenUrl;
    // The map address of the photo's GPS position (empty without one).
    QString MapAddress() const { return fMapAddress; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // A grid on a tab shown for the first time gets its size only then.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormKeyDown(QKeyEvent* e);
    void FillIptc();
    void Fill(QTableWidget* grid, const std::vector<TInfoRow>& rows, bool valuesEditable);
    void ResetGrid(QTableWidget* grid);
    void AddMapLinks();

    TImageEnView* fView = nullptr;
    QString fMapAddress;
};

}  // namespace tavelo
