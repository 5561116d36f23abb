#pragma once
#include <QFrame>

class QToolButton;
class QVBoxLayout;

namespace tavelo {

// A collapsible panel of the adjustment column: a caption bar that folds the
// contents in and out. Controls go into Contents().
class TCategoryPanel : public QFrame {
    Q_OBJECT
public:
    explicit TCategoryPanel(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool collapsed);
    QWidget* Contents() const { return fContents; }
    QVBoxLayout* ContentsLayout() const { return fContentsLayout; }

signals:
    // Emitted after the user folded the panel in or out.
    void collapsedChanged(bool collapsed);

private:
    void UpdateHeader();

    QString fCaption;
    bool fCollapsed = false;
    QToolButton* fHeader;
    QWidget* fContents;
    QVBoxLayout* fContentsLayout;
};

}  // namespace tavelo
