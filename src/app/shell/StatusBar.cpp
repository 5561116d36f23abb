/*
 * Builds a fixed-height row of the status line: a stretching size label, a message label, the
 * marked count, a progress bar and a cancel button that starts disabled. The Show methods only set
 * label text. Each message clears itself after a single-shot timer that every new message
 * restarts. FillFormat fills the "%s" placeholders of the translated marked-count format.
 */
#include "app/shell/StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include "app/i18n/Translate.h"
#include "app/widgets/Icons.h"

namespace tavelo {

namespace {

// A "%s" format filled in order.
QString FillFormat(QString format, const QStringList& values) {
    // Each value replaces the next "%s" after the end of the previous insertion, so a value that
    // itself contains "%s" is never filled again. Extra values are ignored and extra placeholders
    // stay, e.g. "Marked: %s from %s" with {3, 10} gives "Marked: 3 from 10".
    qsizetype at = 0;
    for (const QString& v : values) {
        at = format.indexOf(QLatin1String("%s"), at);
        if (at < 0) break;
        format.replace(at, 2, v);
        at += v.size();
    }
    return format;
}

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanStatus"));
    setFixedHeight(24);
    auto* status = new QHBoxLayout(this);
    status->setContentsMargins(8, 0, 4, 0);
    status->setSpacing(10);
    lblImageInfo = new QLabel(this);
    lblImageInfo->setObjectName(QStringLiteral("lblImageInfo"));
    Label14 = new QLabel(this);
    Label14->setObjectName(QStringLiteral("Label14"));
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setStyleSheet(QStringLiteral("color: #f0a040;"));
    // Plain text, so paths or file names with angle brackets are shown literally.
    lblMessage->setTextFormat(Qt::PlainText);
    fMessageTimer = new QTimer(this);
    fMessageTimer->setSingleShot(true);
    // A message stays 20 seconds after it was last set, then the label is emptied.
    fMessageTimer->setInterval(20000);
    connect(fMessageTimer, &QTimer::timeout, lblMessage, &QLabel::clear);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setFixedWidth(180);
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setValue(0);
    SpeedButton62 = NewToolButton(this, "SpeedButton62", TIconKind::Cancel);
    SpeedButton62->setIconSize(QSize(14, 14));
    SpeedButton62->setEnabled(false);
    // The stretch factor of 1 lets the size label take the free width, pushing the other widgets
    // to the right edge.
    status->addWidget(lblImageInfo, 1);
    status->addWidget(lblMessage);
    status->addWidget(Label14);
    status->addWidget(ProgressBar2);
    status->addWidget(SpeedButton62);
}

void TStatusBar::ShowPhotoSize(const QSize& size, bool anyPhotos, bool damaged) {
    // An empty size gives no dimensions, but "Size:" still shows while anyPhotos is true. The
    // damaged note appears only together with a size.
    QString text = size.isEmpty() ? QString() : QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (damaged && !size.isEmpty()) text += QStringLiteral(" (") + TranslateText("damaged") + QLatin1Char(')');
    lblImageInfo->setText(anyPhotos ? QStringLiteral("  ") + TranslateText("Size:") + QLatin1Char(' ') + text
                                    : QString());
}

void TStatusBar::ShowMessage(const QString& text) {
    // Long paths are cut in the line; the whole text is the hint.
    lblMessage->setToolTip(text);
    // Texts over 110 characters keep their first and last 54 with "..." between, so a
    // 200-character path shows as 111 characters.
    lblMessage->setText(text.size() > 110 ? text.left(54) + QStringLiteral("...") + text.right(54) : text);
    fMessageTimer->start();
}

void TStatusBar::ShowPhotoFailure(const QString& name) {
    // The failure text takes the place of the size text in the same label.
    lblImageInfo->setText(QStringLiteral("  ") + name + QStringLiteral(": ") +
                          TranslateText("This image could not be loaded."));
}

void TStatusBar::ShowMarks(int marked, int total) {
    Label14->setText(FillFormat(TranslateText("Marked: %s from %s"), {QString::number(marked), QString::number(total)}));
}

}  // namespace tavelo
