// The kit's modal dialog: a title, a fixed width and one content widget,
// opened over a window. closeTopDialog closes the last one opened there.
#pragma once

#include <QDialog>

namespace inkleaf::kit {

class Dialog : public QDialog {
  Q_OBJECT

 public:
  Dialog(QWidget* window, const QString& title, int width, QWidget* content);
  QWidget* content() const { return content_; }
  QString title() const { return windowTitle(); }

 private:
  QWidget* content_;
};

// Opens a modal dialog in `window` (shown at once, not blocking the caller).
Dialog* openDialog(QWidget* window, const QString& title, int width, QWidget* content);
// The topmost open kit dialog of `window`, or null.
Dialog* topDialog(QWidget* window);
// Closes the topmost open kit dialog of `window`; false when there is none.
bool closeTopDialog(QWidget* window);

}  // namespace inkleaf::kit
