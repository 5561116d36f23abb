/*
 * Builds the three-tab information dialog and fills it at every showing from the viewer set by
 * Execute or SetView. FormShow re-translates captions, rebuilds the EXIF grid (adding map links on
 * the GPS rows), the IPTC grid and the General grid from the row builders, then sizes the value
 * columns. The IPTC list refills only its own grid, and the EXIF checkbox only enables or disables
 * its grid. Each grid has a Ctrl+C action that copies rows to the clipboard as tab-separated
 * lines, and an event filter that re-sizes the columns whenever a grid is resized.
 */
#include "app/inspect/ImageInfoForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/i18n/Translate.h"
#include "app/platform/ErrorReport.h"
#include "app/widgets/ImageView.h"
#include "core/io/ImageInfo.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// Used as both default and minimum row height, so rows can't be dragged shorter than this.
constexpr int kRowHeight = 18;

// A grid starts with one empty row and two columns; firstColumn is the Name column's width, and
// the Value column's width is set later by FormResize.
QTableWidget* NewGrid(const char* name, QWidget* parent, int firstColumn) {
    auto* g = new QTableWidget(1, 2, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(kRowHeight);
    g->verticalHeader()->setMinimumSectionSize(kRowHeight);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->setColumnWidth(0, firstColumn);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setWordWrap(false);
    return g;
}

// Both coordinates are written in fixed notation with six decimals, e.g. 48.1 and 11.5 give
// mlat=48.100000&mlon=11.500000.
QString GpsUrl(double latitude, double longitude) {
    return QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2")
        .arg(QString::number(latitude, 'f', 6), QString::number(longitude, 'f', 6));
}

}  // namespace

TFormImageInfo::TFormImageInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormImageInfo"));
    setWindowTitle(QStringLiteral("General/EXIF/IPTC Info"));
    resize(616, 424);
    // The default opener hands the address to the desktop; tests assign their own function
    // instead.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(PageControl1);

    // Tab pages are made without a parent; addTab gives them the tab widget as parent.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* l1 = new QVBoxLayout(TabSheet1);
    l1->setContentsMargins(2, 2, 2, 2);
    StringGridGeneral = NewGrid("StringGridGeneral", TabSheet1, 199);
    // Only the General grid has its horizontal scroll bar turned off; the EXIF and IPTC grids keep
    // the default.
    StringGridGeneral->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l1->addWidget(StringGridGeneral);
    PageControl1->addTab(TabSheet1, QStringLiteral("General"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* l2 = new QVBoxLayout(TabSheet2);
    l2->setContentsMargins(2, 2, 2, 2);
    chEXIF = new QCheckBox(QStringLiteral("Enable EXIF information tags"), TabSheet2);
    chEXIF->setObjectName(QStringLiteral("chEXIF"));
    l2->addWidget(chEXIF);
    StringGridEXIF = NewGrid("StringGridEXIF", TabSheet2, 201);
    l2->addWidget(StringGridEXIF);
    PageControl1->addTab(TabSheet2, QStringLiteral("EXIF"));

    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* l3 = new QVBoxLayout(TabSheet3);
    l3->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    cmbIPTC = new QComboBox(TabSheet3);
    cmbIPTC->setObjectName(QStringLiteral("cmbIPTC"));
    cmbIPTC->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cmbIPTC);
    bar->addStretch(1);
    l3->addLayout(bar);
    StringGridIPTC = NewGrid("StringGridIPTC", TabSheet3, 201);
    l3->addWidget(StringGridIPTC);
    PageControl1->addTab(TabSheet3, QStringLiteral("IPTC"));

    // clicked fires only on user action, not on setChecked, so FormShow sets the grid's enabled
    // state itself after checking the box.
    connect(chEXIF, &QCheckBox::clicked, this, [this] { chEXIFClick(); });
    connect(cmbIPTC, &QComboBox::currentIndexChanged, this, [this] { cmbIPTCChange(); });
    // Ctrl+C copies the selected rows (or the whole grid) as any grid does.
    for (QTableWidget* g : {StringGridGeneral, StringGridEXIF, StringGridIPTC}) {
        // The action is owned by the grid; WidgetWithChildrenShortcut makes Ctrl+C act only for
        // the grid that has the focus.
        auto* copy = new QAction(g);
        copy->setShortcut(QKeySequence::Copy);
        copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        g->addAction(copy);
        connect(copy, &QAction::triggered, this, [this, g] { CopyRows(g); });
        // The dialog watches each grid's own events so a grid that first gets its real width when
        // its tab is shown still has its columns sized.
        g->installEventFilter(this);
    }
}

bool TFormImageInfo::eventFilter(QObject* watched, QEvent* e) {
    // A resize of any one grid re-sizes the value columns of all three; the event itself is passed
    // on unchanged.
    if (e->type() == QEvent::Resize) FormResize();
    return QDialog::eventFilter(watched, e);
}

// fView is kept after exec returns; any later showing reads that viewer again.
void TFormImageInfo::Execute(TImageEnView* view) {
    fView = view;
    exec();
}

void TFormImageInfo::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFormImageInfo::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

// FormKeyDown marks the event ignored first and accepts only Escape, so every other key still
// reaches QDialog's own handling.
void TFormImageInfo::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e);
    if (!e->isAccepted()) QDialog::keyPressEvent(e);
}

void TFormImageInfo::FormKeyDown(QKeyEvent* e) {
    e->ignore();
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        close();
    }
}

void TFormImageInfo::FormResize() {
    for (QTableWidget* g : {StringGridGeneral, StringGridEXIF, StringGridIPTC})
        g->setColumnWidth(1, std::max(20, g->width() - g->columnWidth(0) - 50));
}

// Back to one empty row with re-translated headers and editing turned off; Fill turns editing on
// again only where values are editable.
void TFormImageInfo::ResetGrid(QTableWidget* grid) {
    grid->clearContents();
    grid->setRowCount(1);
    grid->setHorizontalHeaderLabels({TranslateText("Name"), TranslateText("Value")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// At least one row is always kept, so an empty row list leaves a single blank row; names are never
// editable and values only when valuesEditable is set.
void TFormImageInfo::Fill(QTableWidget* grid, const std::vector<TInfoRow>& rows, bool valuesEditable) {
    grid->setRowCount(std::max<int>(1, int(rows.size())));
    for (int i = 0; i < int(rows.size()); ++i) {
        auto* name = new QTableWidgetItem(QString::fromStdString(rows[size_t(i)].Name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        auto* value = new QTableWidgetItem(QString::fromStdString(rows[size_t(i)].Value));
        if (!valuesEditable) value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        grid->setItem(i, 0, name);
        grid->setItem(i, 1, value);
    }
    // Edit triggers are set on every call because the IPTC grid switches between an editable and a
    // read-only view.
    grid->setEditTriggers(valuesEditable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers));
}

void TFormImageInfo::FormShow() {
    setWindowTitle(TranslateText("General/EXIF/IPTC Info"));
    PageControl1->setTabText(0, TranslateText("General"));
    chEXIF->setText(TranslateText("Enable EXIF information tags"));
    // Cleared first so a photo without a GPS position reports an empty MapAddress.
    fMapAddress.clear();
    // Without a viewer only the captions change; the grids keep whatever an earlier showing put in
    // them.
    if (!fView) return;
    const TIOParams& params = fView->Params();
    const std::string fileName = LocalPath(fView->TheFileName);

    // EXIF: the 61 rows for a readable format (names only without EXIF data).
    ResetGrid(StringGridEXIF);
    // A file name that isn't of a readable format leaves the EXIF grid with its single empty row
    // and no map links.
    if (IsReadableFileName(fileName)) {
        Fill(StringGridEXIF, ExifInfoRows(params), false);
        AddMapLinks();
    }
    // The checkbox shows whether the photo has EXIF data, and the grid is enabled only when it
    // does.
    chEXIF->setChecked(params.EXIF_HasEXIFData());
    StringGridEXIF->setEnabled(chEXIF->isChecked());

    // IPTC, always starting in the Photoshop view.
    ReplaceItems(cmbIPTC, {TranslateText("Show Photoshop IPTC Fields"), TranslateText("Show Raw IPTC Fields")});
    {
        const QSignalBlocker block(cmbIPTC);
        cmbIPTC->setCurrentIndex(0);
    }
    FillIptc();

    // General: the file's facts; a file that is gone cannot tell its times.
    ResetGrid(StringGridGeneral);
    // The arguments are evaluated before Fill runs, so when GeneralInfoRows throws the grid stays
    // in its reset state and only the error is shown.
    try {
        Fill(StringGridGeneral, GeneralInfoRows(fileName, params, fView->Bitmap()), false);
    } catch (const std::exception& e) {
        ShowGeneralError(QString::fromUtf8(e.what()));
    }
    // Sized once more after all three grids are filled.
    FormResize();
}

// Links are added only when the photo has EXIF data and a decimal GPS position can be worked out;
// fMapAddress is set even when no row matches.
void TFormImageInfo::AddMapLinks() {
    double latitude = 0, longitude = 0;
    if (!fView || !fView->Params().EXIF_HasEXIFData() ||
        !GpsDecimalPosition(fView->Params(), latitude, longitude))
        return;
    fMapAddress = GpsUrl(latitude, longitude);
    for (int row = 0; row < StringGridEXIF->rowCount(); ++row) {
        QTableWidgetItem* name = StringGridEXIF->item(row, 0);
        QTableWidgetItem* value = StringGridEXIF->item(row, 1);
        // The prefix test is a quick skip; only the rows named exactly "GPS Latitude" and "GPS
        // Longitude" get a link.
        if (!name || !value || !name->text().startsWith(QLatin1String("GPS L"))) continue;
        if (name->text() != QLatin1String("GPS Latitude") && name->text() != QLatin1String("GPS Longitude")) continue;
        // The value text is HTML-escaped before going into the label; the cell widget covers the
        // item, whose text stays in place for CopyRows.
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(fMapAddress, value->text().toHtmlEscaped()));
        link->setObjectName(QStringLiteral("lblMapLink%1").arg(row));
        link->setToolTip(fMapAddress);
        link->setContentsMargins(3, 0, 0, 0);
        // Link clicks go through OpenUrl, so a test's replacement sees them instead of the
        // desktop.
        connect(link, &QLabel::linkActivated, this, [this](const QString& url) { OpenUrl(QUrl(url)); });
        StringGridEXIF->setCellWidget(row, 1, link);
    }
}

void TFormImageInfo::FillIptc() {
    // The grid is reset on every call and stays with its one empty row when there is no viewer or
    // the file type carries no IPTC.
    ResetGrid(StringGridIPTC);
    if (!fView) return;
    const TIOParams& params = fView->Params();
    if (!FormatCarriesIptc(params.FileType)) return;
    // Index 1 is the raw view, filled read-only; index 0, the Photoshop view, has editable values.
    const bool raw = cmbIPTC->currentIndex() == 1;
    Fill(StringGridIPTC, IptcInfoRows(params, raw), !raw);
    FormResize();
}

void TFormImageInfo::chEXIFClick() { StringGridEXIF->setEnabled(chEXIF->isChecked()); }

void TFormImageInfo::cmbIPTCChange() { FillIptc(); }

void TFormImageInfo::CopyRows(QTableWidget* grid) {
    QList<int> rows;
    // Rows come from the selection model, one per fully selected row; with none selected every row
    // is copied.
    for (const QModelIndex& i : grid->selectionModel()->selectedRows()) rows << i.row();
    if (rows.isEmpty())
        for (int r = 0; r < grid->rowCount(); ++r) rows << r;
    // Sorted so the clipboard follows grid order, not the order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows) {
        QStringList cells;
        // A cell without an item counts as empty text.
        for (int c = 0; c < 2; ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        // Rows with both cells empty, such as the blank row left in an empty grid, are skipped.
        if (cells.join(QString()).isEmpty()) continue;
        lines << cells.join(QLatin1Char('\t'));
    }
    // A newline ends the last line only when there is at least one line, so an empty grid puts
    // empty text on the clipboard.
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? "" : "\n"));
}

}  // namespace tavelo
