/*
 * Builds a panel with a caption button above a contents widget that has its own layout. Clicking
 * the button flips fCollapsed and emits collapsedChanged. UpdateHeader brings the arrow and the
 * caption in line with the current state after every change.
 */
#include "app/widgets/CategoryPanel.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace tavelo {

TCategoryPanel::TCategoryPanel(const QString& objectName, const QString& caption, QWidget* parent)
    : QFrame(parent), fCaption(caption) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fHeader = new QToolButton(this);
    fHeader->setObjectName(QStringLiteral("CategoryHeader"));
    fHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fHeader->setAutoRaise(true);
    fHeader->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(fHeader);
    fContents = new QWidget(this);
    fContents->setObjectName(objectName + QStringLiteral("_Contents"));
    fContentsLayout = new QVBoxLayout(fContents);
    fContentsLayout->setContentsMargins(8, 6, 8, 8);
    fContentsLayout->setSpacing(4);
    layout->addWidget(fContents);
    // Only user clicks emit collapsedChanged; SetCollapsed called from code changes the state and
    // the arrow without a signal.
    connect(fHeader, &QToolButton::clicked, this, [this] {
        SetCollapsed(!fCollapsed);
        emit collapsedChanged(fCollapsed);
    });
    UpdateHeader();
}

void TCategoryPanel::SetCaption(const QString& caption) {
    fCaption = caption;
    UpdateHeader();
}

void TCategoryPanel::SetCollapsed(bool collapsed) {
    fCollapsed = collapsed;
    UpdateHeader();
}

void TCategoryPanel::UpdateHeader() {
    // A right arrow while collapsed, a down arrow while open.
    fHeader->setArrowType(fCollapsed ? Qt::RightArrow : Qt::DownArrow);
    fHeader->setText(fCaption);
}

}  // namespace tavelo
