#include "widgets/controls/copy_button.h"

#include <QApplication>
#include <QClipboard>

namespace inkleaf::kit {

CopyButton::CopyButton(const QString& id, const QString& value, QWidget* parent)
    : Button(id, parent), value_(value) {
  setIconName(QStringLiteral("copy"));
  setSize(ButtonSize::XSmall);
  restore_.setSingleShot(true);
  restore_.setInterval(1500);
  connect(&restore_, &QTimer::timeout, this, [this] { setIconName(QStringLiteral("copy")); });
  onClick([this] { copy(); });
}

void CopyButton::copy() {
  if (QClipboard* cb = QApplication::clipboard()) cb->setText(value_);
  setIconName(QStringLiteral("check"));
  restore_.start();
  emit copied(value_);
}

}  // namespace inkleaf::kit
