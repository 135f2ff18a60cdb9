// The kit's single-line text input: placeholder, an optional prefix icon,
// three sizes, and Enter / secondary Enter (Shift+Enter) as events of their
// own. Text changes are reported by `changed`, whoever made them.
#pragma once

#include <QLineEdit>

#include "widgets/controls/button.h"

namespace inkleaf::kit {

class TextInput : public QLineEdit {
  Q_OBJECT

 public:
  explicit TextInput(QWidget* parent = nullptr);

  void setInputSize(ButtonSize size);
  ButtonSize inputSize() const { return size_; }
  // A kit icon shown before the text; empty removes it.
  void setPrefixIcon(const QString& iconName);
  QString prefixIcon() const { return prefixIcon_; }

 signals:
  // The text changed (typing, paste, undo or setText).
  void changed(const QString& text);
  // Enter was pressed; `secondary` for Shift+Enter.
  void entered(bool secondary);
  void escapePressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ButtonSize size_ = ButtonSize::Medium;
  QString prefixIcon_;
  QAction* prefixAction_ = nullptr;
};

}  // namespace inkleaf::kit
